// The README's examples are what the commands print: each block that shows a
// command (`$ prask ...`) is run as written, by the shell, over this
// repository, and what it prints compared with the block. Line numbers, file
// counts and times move with the sources and the machine: they are compared
// by shape (digits where digits stand), everything else byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

namespace fs = std::filesystem;

const fs::path kSourceRoot = fs::path(PRASK_TEST_SOURCE_DIR).parent_path();

std::string readme() { return readTestFile("../README.md"); }

// An example: the command after "$ " (over more lines while a quote is
// open), then what it prints, up to the block's closing fence.
struct Example {
    std::string command;
    std::string shown;
};

std::vector<Example> examplesOf(const std::string& text) {
    std::vector<Example> examples;
    for (size_t at = text.find("```\n$ "); at != std::string::npos; at = text.find("```\n$ ", at + 1)) {
        const size_t start = at + 6;
        const size_t end = text.find("\n```", start);
        const std::string block = text.substr(start, end + 1 - start);
        size_t command_end = 0;
        bool quoted = false;
        for (; command_end < block.size(); ++command_end) {
            const char c = block[command_end];
            if (c == '\'') quoted = !quoted;
            if (c == '\n' && !quoted) break;
        }
        examples.push_back({block.substr(0, command_end), block.substr(command_end + 1)});
        at = end;
    }
    return examples;
}

// What moves with the sources and the machine made a mark: a line number
// after a path or in a JSON row, a count of files, a time in milliseconds.
std::string shape(const std::string& text) {
    std::string out = std::regex_replace(text, std::regex(R"((\.(?:cpp|h)):[0-9]+)"), "$1:N");
    out = std::regex_replace(out, std::regex(R"(("line": ?)[0-9]+)"), "$1N");
    out = std::regex_replace(out, std::regex(R"([0-9]+ files)"), "N files");
    return std::regex_replace(out, std::regex(R"([0-9]+ ms)"), "N ms");
}

// Runs the README's commands: `prask` is the built binary, the state
// directory holds a shelf of this repository's src/front/ (the folder of the
// file the provenance examples find: a shelf of all of src/ takes the
// sanitizer build's writer longer than a test may run), and TEXT is the text
// the first provenance example pastes (the JSON example pastes it again).
class ReadmeExamples : public testing::Test {
protected:
    ReadmeExamples() {
        fs::create_symlink(PRASK_BINARY, bin_.path() / "prask");
        state_.mkdir("state");
    }

    ProgramResult run(const std::string& command, const std::string& text) const {
        const std::string script = "PATH='" + bin_.str() + "':\"$PATH\"; export PATH; " + command;
        return runShell(script, {.env = {"ZODE_DIR=" + (state_.path() / "state").string(), "ZODE_NO_KEEP=1",
                                         "TEXT=" + text},
                                 .cwd = kSourceRoot.string()});
    }

    void buildShelf() const {
        const ProgramResult built = runProbe({"shelf", "build", (state_.path() / "state/codex.shelf").string(), "src/front"},
                                             {.cwd = kSourceRoot.string()});
        ASSERT_EQ(built.status, 0) << built.err;
    }

    TempDir bin_;
    TempDir state_;
};

TEST_F(ReadmeExamples, EachCommandPrintsWhatTheReadmeShows) {
    if (runShell("command -v jq").status != 0) GTEST_SKIP() << "the examples pipe through jq";
    buildShelf();
    const std::string text = readme();
    const std::vector<Example> examples = examplesOf(text);
    ASSERT_GE(examples.size(), 4u);  // the four of today at least
    std::string pasted;
    for (const Example& example : examples) {
        SCOPED_TRACE(example.command);
        if (pasted.empty() && example.command.starts_with("prask provenance '")) {
            pasted = example.command.substr(18, example.command.rfind('\'') - 18);
        }
        const ProgramResult r = run(example.command, pasted);
        EXPECT_EQ(r.status, 0) << r.err;
        // A block shows standard output, and after it standard error where
        // the text around it says so.
        const std::string shown = shape(example.shown);
        if (shape(r.out) != shown) {
            EXPECT_EQ(shape(r.out + r.err), shown);
        }
    }

    // The summary line quoted in the text starts the first example's record.
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(text, summary, std::regex("`(prask: computeOutputCaps [^`]*) \\.\\.\\.`")));
    const ProgramResult first = run(examples.front().command, "");
    EXPECT_TRUE(shape(first.err).starts_with(shape(summary[1].str()))) << first.err << "\n" << summary[1].str();
}

// A word with a control byte is quoted in the report's first line, as the
// text shows with `prask $'a\nb'`.
TEST_F(ReadmeExamples, QuotedSymbolOfTheText) {
    const std::string text = readme();
    const std::string example = "(`prask $'a\\nb'` gives `prask \"a\\nb\"  [unknown]`)";
    ASSERT_NE(text.find(example), std::string::npos);
    TempDir empty;
    const ProgramResult r = runPrask({"a\nb"}, {.cwd = empty.str()});
    EXPECT_TRUE(r.out.starts_with("prask \"a\\nb\"  [unknown]\n")) << r.out;
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace prask::test

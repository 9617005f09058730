/*
 * Checks how a path and its line number are shown: bare, inside a terminal hyperlink, or quoted
 * when the path holds a control byte. Link settings live in the shared runState, so what the
 * formatters return depends on the latest configureHyperlinks call. One table spells out the
 * escapes by hand; the last two tests compare with the output of git itself, first for
 * appendGitQuoted alone and then for the program's whole report.
 */
#include "front/path_line.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <random>
#include <set>
#include <sstream>

#include "front/hyperlink_fixture.h"
#include "front/hyperlink_setup.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "system/run_state.h"

namespace prask {
namespace {

// An OSC 8 link: the first sequence opens it with the URL, the second, with an empty URL, closes
// it after the visible text.
std::string osc(std::string_view url, std::string_view text) {
    return "\x1b]8;;" + std::string(url) + "\x1b\\" + std::string(text) + "\x1b]8;;\x1b\\";
}

TEST(PathLine, LinkedByScope) {
    test::FakeIo io;
    io.real_path = "/w";
    EXPECT_EQ(formatPathLine("src/a.c", 12), "src/a.c:12");

    // The relative path is joined to real_path, so the template gives x:/w/src/a.c@12. Only the
    // "path" scope leaves ":12" outside the link; "prefix" and "row" agree here.
    const std::pair<std::string, std::string> cases[] = {
        {"path", osc("x:/w/src/a.c@12", "src/a.c") + ":12"},
        {"prefix", osc("x:/w/src/a.c@12", "src/a.c:12")},
        {"row", osc("x:/w/src/a.c@12", "src/a.c:12")},
    };
    for (const auto& [scope, expected] : cases) {
        configureHyperlinks(io, test::envOf({{"ZODE_HYPERLINK", "always,x:{path}@{line}"},
                                             {"ZODE_HYPERLINK_SCOPE", scope}}), 0);
        // Stops here if the setting was not accepted, so a mismatch below is about scope.
        ASSERT_EQ(runState.link_config.enabled, 1);
        EXPECT_EQ(formatPathLine("src/a.c", 12), expected) << scope;
    }
    // A path holding a control byte is quoted, and never linked.
    configureHyperlinks(io, test::envOf({{"ZODE_HYPERLINK", "always,x:{path}@{line}"}}), 0);
    EXPECT_EQ(formatPathLine("a\tb", 1), "\"a\\tb\":1");
    std::string storage;
    EXPECT_EQ(formatRowPath(storage, "a\x1b[1mb"), "\"a\\033[1mb\"");
    EXPECT_EQ(formatRowPath(storage, "src/a.c"), osc("x:/w/src/a.c@1", "src/a.c"));
    // An empty environment switches links off again, while quoting stays.
    configureHyperlinks(io, EnvMap{}, 2);
    EXPECT_EQ(formatPathLine("a\tb", 1), "\"a\\tb\":1");
    EXPECT_EQ(formatRowPath(storage, "src/a.c"), "src/a.c");
}

// One control byte changes the treatment of the whole path: quotes, backslashes and bytes above
// 0x7F are then escaped too, though the second case leaves them alone.
TEST(PathLine, QuotedOnlyWithAControlByteAndThenAsGitQuotes) {
    // Bytes without a short escape become three octal digits: 0x1F is \037, 0x7F is \177 and 0xC3
    // is \303.
    const std::pair<std::string, std::string> cases[] = {
        {"plain/a.c", "plain/a.c"},
        {"sp ace \"q\" \\ \xC3\xA9.c", "sp ace \"q\" \\ \xC3\xA9.c"},  // no control byte: as it is
        {"b\x1b[31mred\nx.c", "\"b\\033[31mred\\nx.c\""},
        {"\a\b\t\n\v\f\r", "\"\\a\\b\\t\\n\\v\\f\\r\""},
        {"\x01\x1f\x7f", "\"\\001\\037\\177\""},
        {"q\"\\\xC3\xA9\xFF\t", "\"q\\\"\\\\\\303\\251\\377\\t\""},
    };
    for (const auto& [path, shown] : cases) {
        std::string line;
        writePathLine(line, path, 7);
        EXPECT_EQ(line, shown + ":7") << path;
        // Quoting always alters the text, so a changed path is one that needed it.
        EXPECT_EQ(pathNeedsQuoting(path), shown != path) << path;
    }
}

// A net of generated names, each holding a control byte: quoted as git
// quotes them (`git ls-files`, core.quotePath on, is the oracle).
TEST(PathLine, QuotingAgreesWithGitOnGeneratedNames) {
    if (::access("/usr/bin/git", X_OK) != 0) GTEST_SKIP() << "git is not installed";
    test::TempDir tree;
    const test::ProgramResult init = test::runProgram("/usr/bin/git", {"init", "-q"}, {.cwd = tree.str()});
    ASSERT_EQ(init.status, 0) << init.err;
    std::mt19937 rng(9191);
    // Holds no slash, so each name is one file directly in the tree.
    const std::string plain = "ab. \"\\-_\xC3\xA9\xFF";
    std::set<std::string> names;
    // Counts distinct names, as the set drops duplicates. The fixed seed gives the same names on
    // each run.
    while (names.size() < 300) {
        std::string name;
        const size_t length = 1 + rng() % 10;
        for (size_t i = 0; i < length; ++i) {
            const unsigned pick = rng() % 3;
            // 1 + rng() % 31 covers 1 to 31, leaving out NUL, which no file name can hold.
            name += pick == 0 ? static_cast<char>(1 + rng() % 31) : pick == 1 ? '\x7f' : plain[rng() % plain.size()];
        }
        // A name drawn only from the plain bytes gets a newline, so that all 300 need quoting.
        if (!pathNeedsQuoting(name)) name += '\n';
        names.insert(name);
    }
    for (const std::string& name : names) tree.write(name, "x\n");
    // The -o option lists untracked files, so nothing has to be added to the index first.
    const test::ProgramResult listed = test::runProgram(
        "/usr/bin/git", {"-c", "core.quotePath=true", "ls-files", "-o"}, {.cwd = tree.str()});
    ASSERT_EQ(listed.status, 0) << listed.err;
    std::set<std::string> ours;
    for (const std::string& name : names) {
        std::string quoted;
        appendGitQuoted(quoted, name);
        ours.insert(quoted);
    }
    // Newlines in names come out escaped, so each output line is one name. Sets make the listing
    // order irrelevant.
    std::set<std::string> theirs;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) theirs.insert(line);
    EXPECT_EQ(ours, theirs);
}

// The text report's rows, end to end: a path holding a control byte is
// written as git writes it (git ls-files is the oracle), so a row stays one
// line and no escape sequence reaches the terminal; other paths stay as they
// are, and JSON keeps its own escapes.
TEST(PathLine, ReportRowsQuoteWhatGitQuotes) {
    if (::access("/usr/bin/git", X_OK) != 0) GTEST_SKIP() << "git is not installed";
    test::TempDir tree;
    const std::string names[] = {"b\x1b[31mred.c", "line\nbreak.c", "tab\there.c", "bell\a\x7f\xC3\xA9.c",
                                 "plain \xC3\xA9.c"};
    tree.write("seed.c", "int quoted_seed(void) { return 0; }\n");
    // Each file calls quoted_seed on its first line, which gives a row ending in ":1  in user".
    for (const std::string& name : names) tree.write(name, "int user(void) { return quoted_seed(); }\n");
    const test::ProgramResult init = test::runProgram("/usr/bin/git", {"init", "-q"}, {.cwd = tree.str()});
    ASSERT_EQ(init.status, 0) << init.err;
    const test::ProgramResult listed = test::runProgram(
        "/usr/bin/git", {"-c", "core.quotePath=true", "ls-files", "-o", "--exclude-standard"}, {.cwd = tree.str()});
    ASSERT_EQ(listed.status, 0) << listed.err;

    const test::ProgramResult r = test::runPrask({"quoted_seed", "."}, {.cwd = tree.str()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find('\x1b'), std::string::npos);
    std::istringstream git(listed.out);
    size_t quoted = 0;
    for (std::string shown; std::getline(git, shown);) {
        // git quotes bytes above 0x7F too; only control bytes make us quote.
        if (!shown.starts_with('"') || shown.starts_with("\"plain")) continue;
        ++quoted;
        // The newline and two spaces tie the match to the start of a row.
        EXPECT_NE(r.out.find("\n  " + shown + ":1  in user"), std::string::npos) << shown << "\n" << r.out;
    }
    // Four names hold a control byte; the count keeps the loop from passing without having
    // compared them.
    EXPECT_EQ(quoted, 4u);
    EXPECT_NE(r.out.find("\n  plain \xC3\xA9.c:1  in user"), std::string::npos) << r.out;

    const test::ProgramResult json = test::runPrask({"quoted_seed", ".", "--json"}, {.cwd = tree.str()});
    EXPECT_NE(json.out.find("\"b\\u001b[31mred.c\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"line\\nbreak.c\""), std::string::npos) << json.out;
}

}  // namespace
}  // namespace prask

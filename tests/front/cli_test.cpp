// The real prask binary: early flags, verb resolution, folded and unknown verbs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "front/process.h"
#include "front/run_end.h"
#include "program/verb_table.h"
#include "support/codex_shelf_writer.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

const std::string kUnknownTail = "' (provenance | prask; --help)\n";

TEST(Cli, HelpGuideForEveryWayOfAskingIgnoresTheOutputCaps) {
    const std::string guide = readTestFile("front/golden/help.txt");
    ASSERT_EQ(guide.size(), 2619u);
    for (const auto& args : std::vector<std::vector<std::string>>{
             {}, {"--help"}, {"-h"}, {"--no-config"}, {"--help", "extra", "words"}, {"--no-config", "-h"}}) {
        ProgramResult r = runPrask(args, {.env = {"ZODE_MAX_OUTPUT_TOKENS=1"}});
        EXPECT_EQ(r.out, guide);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Cli, SchemaIsTheOneLineContract) {
    const std::string schema = readTestFile("front/golden/schema.json");
    ASSERT_EQ(schema.size(), 5326u);
    ProgramResult r = runPrask({"--schema", "extra"}, {.env = {"ZODE_MAX_OUTPUT_BYTES=10", "ZODE_UNCAP=1"}});
    EXPECT_EQ(r.out, schema);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    // Top-level keys in contract order; flags carry no "required" member.
    size_t at = 0;
    for (const char* key : {"{\"tool\":", ",\"version\":", ",\"summary\":", ",\"bare\":", ",\"verbs\":{\"provenance\":",
                            ",\"prask\":", ",\"retired\":{\"context\":", ",\"family\":", "}},\"candidate_set\":",
                            ",\"ranking\":", ",\"scoring\":", ",\"corpus_policy\":", ",\"output_stream\":",
                            ",\"trace\":", ",\"exit_codes\":{\"0\":"}) {
        size_t found = schema.find(key, at);
        ASSERT_NE(found, std::string::npos) << key;
        at = found;
    }
    for (const char* flag : {R"({"name":"--min-phrase","type":"int","default":12,"description":)",
                             R"({"name":"-C/--context","type":"int","default":2,"description":)",
                             R"({"name":"--json","type":"bool","default":false,"description":)",
                             R"({"name":"--budget","type":"int","default":null,"description":)",
                             R"({"name":"ROOT...","type":"string[]","required":false,"description":)",
                             R"({"name":"text","type":"string","required":true,"description":)"}) {
        EXPECT_NE(schema.find(flag), std::string::npos) << flag;
    }
}

TEST(Cli, VersionLine) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"-V"}, {"--version"}, {"--version", "Foo"}}) {
        ProgramResult r = runPrask(args, {.env = {"ZODE_MAX_OUTPUT_TOKENS=0"}});
        EXPECT_EQ(r.out, "prask 1.2.1\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(Cli, FoldedVerbsNameTheirReplacement) {
    ProgramResult context = runPrask({"context", "x"});
    EXPECT_EQ(context.out, "");
    EXPECT_EQ(context.err,
              "prask: 'context' folded into kinset pack <text> --matching PAT\n"
              "prask: try: kinset pack <text> --matching PAT\n"
              "prask: note: narrowing is a modifier, not a verb \u2014 as a flag it composes with everything else "
              "pack knows, and one exact filter now means the same thing on every kinset query verb\n"
              "prask: note: to ask about a symbol named 'context': prask prask context\n");
    EXPECT_EQ(context.status, 2);

    ProgramResult family = runPrask({"family"});
    EXPECT_EQ(family.out, "");
    EXPECT_EQ(family.err,
              "prask: 'family' folded into kinset echoes --matching PAT --unit function --shape families\n"
              "prask: try: kinset echoes --matching PAT --unit function --shape families\n"
              "prask: note: the composed fork-family question is the repetition verb with an exact filter \u2014 "
              "same unit/channel/shape axes, one implementation\n"
              "prask: note: to ask about a symbol named 'family': prask prask family\n");
    EXPECT_EQ(family.status, 2);
}

// The command the fold note gives asks about a symbol named like the folded
// verb.
TEST(Cli, SymbolNamedLikeAFoldedVerb) {
    TempDir tree;
    tree.write("ctx.c", "int context(int x) { return x; }\nint use(void) { return context(1); }\n");
    ProgramResult folded = runPrask({"context"}, {.cwd = tree.str()});
    EXPECT_EQ(folded.status, 2);
    const std::string lead = "prask: note: to ask about a symbol named 'context': ";
    const size_t at = folded.err.rfind(lead);
    ASSERT_NE(at, std::string::npos) << folded.err;
    std::istringstream command(folded.err.substr(at + lead.size()));
    std::vector<std::string> words;
    for (std::string word; command >> word;) words.push_back(word);
    ASSERT_EQ(words, (std::vector<std::string>{"prask", "prask", "context"}));

    ProgramResult r = runPrask({words.begin() + 1, words.end()}, {.cwd = tree.str()});
    EXPECT_EQ(r.out, "prask context  [function]\nseed:\n  ctx.c:1\ndirect dependents (1 of 1):\n  ctx.c:2  in use  [use]\n");
    EXPECT_TRUE(r.err.starts_with("prask: context [function] \u00b7 1 files (1 with symbol)")) << r.err;
    EXPECT_EQ(r.status, 0);
}

TEST(Cli, WordsThatAreNoVerb) {
    for (const auto& [args, word] : std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--frobnicate"}, "--frobnicate"},
             {{""}, ""},
             {{"--", "Foo"}, "--"},
             {{"--json", "Foo"}, "--json"},
             {{"--no-config", "-x"}, "-x"},
         }) {
        ProgramResult r = runPrask(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "prask: unknown verb '" + word + kUnknownTail);
        EXPECT_EQ(r.status, 2);
    }
}

// A capitalised verb name is no verb: it is the SYMBOL of the implied verb
// prask, which answers as the explicit one does; its argument errors end with
// status 2.
TEST(Cli, ImpliedVerbIsPrask) {
    TempDir empty;
    for (const auto& args : std::vector<std::vector<std::string>>{{"Foo"}, {"prask", "Foo"}, {"Provenance", "."}}) {
        ProgramResult r = runPrask(args, {.cwd = empty.str()});
        const std::string symbol = args[0] == "prask" ? args[1] : args[0];
        EXPECT_EQ(r.out, "prask " + symbol +
                             "  [unknown]\nseed:\n  (no definition site found)\nnote: no definition site found "
                             "\u2014 the symbol may be external, declared outside the searched roots, or a partial "
                             "name\n");
        EXPECT_TRUE(r.err.starts_with("prask: " + symbol + " [unknown] \u00b7 0 files")) << r.err;
        EXPECT_EQ(r.status, 0);
    }
    ProgramResult r = runPrask({"Foo", "--version"}, {.cwd = empty.str()});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "prask prask: unknown flag --version\n");
    EXPECT_EQ(r.status, 2);
}

// The words of a hint, without the brackets and punctuation around some of them.
std::vector<std::string> hintWords(std::string_view text) {
    std::vector<std::string> words;
    std::istringstream in{std::string(text)};
    for (std::string word; in >> word;) {
        while (!word.empty() && std::string_view(",.;:)").find(word.back()) != std::string_view::npos) word.pop_back();
        while (word.starts_with('(')) word.erase(0, 1);
        words.push_back(word);
    }
    return words;
}

// Every option a hint names is one the verb it follows takes: each word of a
// hint that begins with '-' (with the word after it when that is its number,
// "N" standing for one) runs that verb, rather than ending in an unknown flag.
// The neutral hints and the out-of-memory note may follow any verb.
TEST(Cli, EveryOptionAHintNamesIsAccepted) {
    TempDir tree;
    tree.mkdir(".zode");
    const std::vector<ShelfFile> files{{"a.c", "int answer(void) { return 42; }\n"}};
    tree.write("a.c", files[0].bytes);
    tree.write(".zode/codex.shelf", writeShelf(files));
    const auto run = [&](std::string_view verb, const std::vector<std::string>& words) {
        std::vector<std::string> args{std::string(verb), verb == "prask" ? "answer" : "return 42"};
        args.insert(args.end(), words.begin(), words.end());
        return runPrask(args, {.cwd = tree.str()});
    };
    // What a flag a verb lacks gives, and what this test looks for.
    const ProgramResult lacking = run("prask", {"-t"});
    EXPECT_EQ(lacking.err, "prask prask: unknown flag -t\n");
    EXPECT_EQ(lacking.status, 2);

    std::vector<std::string_view> every_verb;
    std::vector<std::pair<std::string_view, std::vector<std::string_view>>> texts;
    for (const VerbSpec& verb : praskVerbTable().verbs) {
        every_verb.push_back(verb.name);
        if (verb.hints == nullptr) continue;
        for (std::string_view hint : {verb.hints->ceiling, verb.hints->trim, verb.hints->uncap}) {
            texts.push_back({hint, {verb.name}});
        }
    }
    for (std::string_view text : {kNeutralOutputHints.ceiling, kNeutralOutputHints.trim, kNeutralOutputHints.uncap,
                                  kOutOfMemoryLines}) {
        texts.push_back({text, every_verb});
    }
    int runs = 0;
    for (const auto& [text, verbs] : texts) {
        const std::vector<std::string> words = hintWords(text);
        for (size_t i = 0; i < words.size(); ++i) {
            if (words[i].size() < 2 || words[i][0] != '-') continue;
            std::vector<std::string> flag{words[i]};
            const std::string next = i + 1 < words.size() ? words[i + 1] : "";
            if (next == "N") flag.push_back("12");
            if (!next.empty() && next.find_first_not_of("0123456789") == std::string::npos) flag.push_back(next);
            for (std::string_view verb : verbs) {
                const ProgramResult r = run(verb, flag);
                EXPECT_EQ(r.status, 0) << verb << " " << words[i] << " from " << text << r.err;
                EXPECT_EQ(r.err.find("unknown flag"), std::string::npos) << r.err;
                ++runs;
            }
        }
    }
    EXPECT_GT(runs, 0);
}

TEST(Cli, UnknownTraceLensIsNotedEvenForHelp) {
    ProgramResult r = runPrask({"--help"}, {.env = {"ZODE_TRACE=warm,bogus,also-bogus"}});
    EXPECT_EQ(r.err, "prask: note: TRACE names no lens 'bogus'\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 2619u);
}

// Bytes that come from outside (the symbol, a file's text, a setting, a
// word of the command line) and could reach the terminal as a command are
// written quoted in the report, its record and every note.
TEST(Cli, OutsideTextIsQuotedInReportsRecordsAndNotes) {
    TempDir tree;
    tree.write("a.c", "/* escsym \x1b]0;pwned\a \x1b[2J */\nint escsym;\n");
    ProgramResult comment = runPrask({"escsym", "."}, {.cwd = tree.str()});
    EXPECT_NE(comment.out.find("  a.c:1  \"/* escsym \\033]0;pwned\\a \\033[2J */\"\n"), std::string::npos)
        << comment.out;
    EXPECT_EQ(comment.out.find('\x1b'), std::string::npos);

    ProgramResult symbol = runPrask({"\x1b]0;pwned\afrob", "."}, {.cwd = tree.str()});
    EXPECT_TRUE(symbol.out.starts_with("prask \"\\033]0;pwned\\afrob\"  [unknown]\n")) << symbol.out;
    EXPECT_TRUE(symbol.err.starts_with("prask: \"\\033]0;pwned\\afrob\" [unknown] ")) << symbol.err;
    ProgramResult split = runPrask({"a\nb", "."}, {.cwd = tree.str()});
    EXPECT_TRUE(split.err.starts_with("prask: \"a\\nb\" [unknown] ")) << split.err;
    EXPECT_EQ(std::count(split.err.begin(), split.err.end(), '\n'), 1);

    const std::pair<std::vector<std::string>, std::string> notes[] = {
        {{"ZODE_TRACE=\xff\x1b[31m"}, "prask: note: TRACE names no lens '\"\\377\\033[31m\"'\n"},
        {{"ZODE_MAX_OUTPUT_TOKENS=\x1b[2J"},
         "prask: note: ignoring ZODE_MAX_OUTPUT_TOKENS=\"\\033[2J\" \u2014 not a whole number; 25600 is used\n"},
        {{"ZODE_HYPERLINK=\x1b[2J"}, "prask: note: ignoring ZODE_HYPERLINK=\"\\033[2J\" \u2014 "},
    };
    for (const auto& [env, note] : notes) {
        ProgramResult r = runPrask({"escsym", "."}, {.env = env, .cwd = tree.str()});
        EXPECT_TRUE(r.err.starts_with(note)) << r.err;
        EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    }
    ProgramResult verb = runPrask({"-\x1b[2J"});
    EXPECT_EQ(verb.err, "prask: unknown verb '\"-\\033[2J\"" + kUnknownTail);
    ProgramResult flag = runPrask({"escsym", "--\x1b[2J"}, {.cwd = tree.str()});
    EXPECT_EQ(flag.err, "prask prask: unknown flag \"--\\033[2J\"\n");
    ProgramResult root = runPrask({"escsym", "no\x1b[2Jroot"}, {.cwd = tree.str()});
    EXPECT_EQ(root.err, "prask: \"no\\033[2Jroot\": No such file or directory (os error 2)\n");
    EXPECT_EQ(root.status, 2);
}

// A working directory deleted under the run reads as an empty folder: the
// run says so and ends with status 2 instead of an empty report.
TEST(Cli, DeletedWorkingDirectoryIsAnError) {
    TempDir tree;
    ProgramResult r = runShell("mkdir gone && cd gone && rmdir ../gone && exec \"$PRASK\" escsym .", {.cwd = tree.str()});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "prask: working directory: No such file or directory (os error 2)\n");
    EXPECT_EQ(r.status, 2);
    ProgramResult help = runShell("mkdir gone && cd gone && rmdir ../gone && exec \"$PRASK\" -V", {.cwd = tree.str()});
    EXPECT_EQ(help.status, 0);
}

TEST(Cli, ClosedPipeIsNoCrash) {
    ProgramResult r = runProgram("/bin/bash",
                                 {"-c", "\"$PRASK\" -V | true; echo ${PIPESTATUS[0]}; "
                                        "\"$PRASK\" --schema | head -c1 >/dev/null; echo ${PIPESTATUS[0]}"},
                                 {.env = {std::string("PRASK=") + PRASK_BINARY}});
    EXPECT_EQ(r.out, "0\n0\n");
    EXPECT_EQ(r.err, "");
}

// A closed standard output loses results as surely as a full disk: descriptor
// 1 is held on /dev/null at start-up, but writes there fail all the same.
TEST(Cli, FullDiskOrClosedOutputIsAnError) {
    struct Case {
        std::string redirect;
        std::string error;
    };
    for (const Case& c : {Case{" >/dev/full", "prask: NoSpaceLeft\n"}, Case{" >&-", "prask: NotOpenForWriting\n"}}) {
        // Every way of writing results: the guide, the contract, the version line and a verb's rows.
        for (const char* words : {"--help", "--schema", "-V"}) {
            ProgramResult r = runShell(std::string("exec \"$PRASK\" ") + words + c.redirect,
                                       {.env = {std::string("PRASK=") + PRASK_BINARY}});
            EXPECT_EQ(r.err, c.error) << words << c.redirect;
            EXPECT_EQ(r.status, 2) << words << c.redirect;
        }
        ProgramResult verb = runShell("exec \"$PROBE\" front kept 100" + c.redirect, {.env = {"ZODE_NO_KEEP=1"}});
        EXPECT_EQ(verb.err, "run: kept\n" + c.error) << c.redirect;
        EXPECT_EQ(verb.status, 2) << c.redirect;
    }
}

}  // namespace
}  // namespace prask::test

namespace prask {
namespace {

// In a child: descriptors 1 and 2 closed, 0 open elsewhere; after the
// start-up step the closed ones hold /dev/null and the open one is untouched.
void holdStandardDescriptorsInChild() {
    ::close(1);
    ::close(2);
    int input = ::open("/proc/self/exe", O_RDONLY);
    if (input != 1) std::_Exit(10);
    if (::dup2(input, 0) != 0) std::_Exit(11);
    ::close(1);
    holdStandardDescriptors();
    auto target = [](int fd) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
        char buffer[256] = {};
        return ::readlink(path, buffer, sizeof buffer - 1) > 0 ? std::string(buffer) : std::string();
    };
    if (target(1) != "/dev/null" || target(2) != "/dev/null") std::_Exit(12);
    if (target(0) == "/dev/null") std::_Exit(13);
    // The next descriptor the run opens is past the three.
    if (::open("/dev/null", O_RDONLY) <= 2) std::_Exit(14);
    std::_Exit(0);
}

TEST(Process, ClosedStandardDescriptorsAreHeldOnDevNull) {
    EXPECT_EXIT(holdStandardDescriptorsInChild(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace prask

// The real prask binary: early flags, verb resolution, folded and unknown verbs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "front/process.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

const std::string kUnknownTail = "' (provenance | prask; --help)\n";

TEST(Cli, HelpGuideForEveryWayOfAskingIgnoresTheOutputCaps) {
    const std::string guide = readTestFile("front/golden/help.txt");
    ASSERT_EQ(guide.size(), 2587u);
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
    ASSERT_EQ(schema.size(), 5019u);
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
              "pack knows, and one exact filter now means the same thing on every kinset query verb\n");
    EXPECT_EQ(context.status, 2);

    ProgramResult family = runPrask({"family"});
    EXPECT_EQ(family.out, "");
    EXPECT_EQ(family.err,
              "prask: 'family' folded into kinset echoes --matching PAT --unit function --shape families\n"
              "prask: try: kinset echoes --matching PAT --unit function --shape families\n"
              "prask: note: the composed fork-family question is the repetition verb with an exact filter \u2014 "
              "same unit/channel/shape axes, one implementation\n");
    EXPECT_EQ(family.status, 2);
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

TEST(Cli, UnknownTraceLensIsNotedEvenForHelp) {
    ProgramResult r = runPrask({"--help"}, {.env = {"ZODE_TRACE=warm,bogus,also-bogus"}});
    EXPECT_EQ(r.err, "prask: note: TRACE names no lens 'bogus'\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), 2587u);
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

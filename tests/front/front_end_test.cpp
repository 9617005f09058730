// The front end and the end of a run, over the probe's test verbs.
#include <gtest/gtest.h>

#include "front/stdout_layer.h"
#include "support/run_program.h"

namespace prask::test {
namespace {

ProgramResult front(std::vector<std::string> args, std::vector<std::string> env = {}) {
    args.insert(args.begin(), "front");
    return runProbe(args, {.env = std::move(env)});
}

TEST(FrontEnd, ArgumentListsAndNoConfig) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"Foo"}, "prask no_config=0 args=[Foo]\n"},
        {{"prask", "Foo"}, "prask no_config=0 args=[Foo]\n"},
        {{"provenance"}, "provenance no_config=0 args=[]\n"},
        {{"Foo", "--version"}, "prask no_config=0 args=[Foo|--version]\n"},
        {{"Foo", "--", "--no-config"}, "prask no_config=0 args=[Foo|--]\n"},
        {{"--no-config", "Foo"}, "prask no_config=1 args=[Foo]\n"},
        {{"Foo", "--no-config", "--", "--no-config", "x"}, "prask no_config=1 args=[Foo|--|x]\n"},
        {{"--no-config", "--no-config", "provenance", "a b"}, "provenance no_config=1 args=[a b]\n"},
        {{"Provenance", "--json"}, "prask no_config=0 args=[Provenance|--json]\n"},
    };
    for (const Case& c : cases) {
        ProgramResult r = front(c.args);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "run: " + r.out.substr(0, r.out.find(' ')) + "\n");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(FrontEnd, FoldedVerbWithoutToolNamesPrask) {
    ProgramResult r = front({"toolless"});
    EXPECT_EQ(r.err,
              "prask: 'toolless' folded into prask elsewhere\n"
              "prask: try: prask elsewhere\n"
              "prask: note: no tool named\n"
              "prask: note: to ask about a symbol named 'toolless': prask prask toolless\n");
    EXPECT_EQ(r.status, 2);
    ProgramResult unknown = front({"-x"});
    EXPECT_EQ(unknown.err,
              "prask: unknown verb '-x' (provenance | prask | kept | whole | capped | fail | oom | budget | "
              "process | usage | link; --help)\n");
}

TEST(FrontEnd, ErrorCodeReachingTheTop) {
    ProgramResult r = front({"fail", "OutOfMemory"});
    EXPECT_EQ(r.out, "partial result\n");
    EXPECT_EQ(r.err, "prask: OutOfMemory\n");
    EXPECT_EQ(r.status, 2);
    ProgramResult thrown = front({"fail", "throw"});
    EXPECT_EQ(thrown.out, "partial result\n");
    EXPECT_EQ(thrown.err, "prask: Unexpected\n");
    EXPECT_EQ(thrown.status, 2);
    ProgramResult corrupt = front({"fail", "Corrupt"});
    EXPECT_EQ(corrupt.err, "prask: Corrupt\n");
    EXPECT_EQ(corrupt.status, 2);
}

TEST(FrontEnd, RunningOutOfMemoryEndsWithTheFixedLines) {
    ProgramResult r = front({"oom"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "oom: allocation failed\n"
              "zode: note: scope the query (fewer or smaller ROOTs) or raise the process memory limit\n");
    EXPECT_EQ(r.status, 2);
}

TEST(FrontEnd, ArgumentErrorFlushesResultsFirst) {
    ProgramResult r = front({"usage"});
    EXPECT_EQ(r.out, "before the error\n");
    EXPECT_EQ(r.err, "prask prask: bad usage\n");
    EXPECT_EQ(r.status, 2);
}

// A number that does not read is the default, with one note that names the
// variable, its value and the number used.
std::string ignoredNote(const std::string& setting, const std::string& used) {
    return "prask: note: ignoring " + setting + " \u2014 not a whole number; " + used + " is used\n";
}

TEST(FrontEnd, OutputCapsFromTheEnvironment) {
    struct Case {
        std::vector<std::string> env;
        std::string out;
        std::string err = "";
    };
    const Case cases[] = {
        {{}, "cap=102400 uncapped=0\n"},
        {{"ZODE_MAX_OUTPUT_TOKENS=1000"}, "cap=4000 uncapped=0\n"},
        {{"ZODE_MAX_OUTPUT_TOKENS=0"}, "cap=0 uncapped=0\n"},
        {{"ZODE_MAX_OUTPUT_TOKENS=1e3"}, "cap=102400 uncapped=0\n",
         ignoredNote("ZODE_MAX_OUTPUT_TOKENS=1e3", "25600")},
        {{"ZODE_MAX_OUTPUT_TOKENS=1000", "ZODE_MAX_OUTPUT_BYTES=3000"}, "cap=3000 uncapped=0\n"},
        {{"ZODE_MAX_OUTPUT_BYTES= 3_000 "}, "cap=3000 uncapped=0\n"},
        {{"ZODE_MAX_OUTPUT_BYTES=-0"}, "cap=102400 uncapped=0\n"},
        {{"ZODE_MAX_OUTPUT_BYTES=abc"}, "cap=102400 uncapped=0\n", ignoredNote("ZODE_MAX_OUTPUT_BYTES=abc", "268435456")},
        {{"ZODE_MAX_OUTPUT_BYTES=-5"}, "cap=102400 uncapped=0\n", ignoredNote("ZODE_MAX_OUTPUT_BYTES=-5", "268435456")},
        {{"ZODE_MAX_OUTPUT_BYTES=1e3", "ZODE_UNCAP=1"}, "cap=268435456 uncapped=1\n",
         ignoredNote("ZODE_MAX_OUTPUT_BYTES=1e3", "268435456")},
        {{"ZODE_MAX_OUTPUT_BYTES=x", "ZODE_MAX_OUTPUT_TOKENS=many"}, "cap=102400 uncapped=0\n",
         ignoredNote("ZODE_MAX_OUTPUT_TOKENS=many", "25600") + ignoredNote("ZODE_MAX_OUTPUT_BYTES=x", "268435456")},
        // An empty or blank value is no value: as unset, without a note.
        {{"ZODE_MAX_OUTPUT_BYTES=", "ZODE_MAX_OUTPUT_TOKENS= "}, "cap=102400 uncapped=0\n"},
        {{"ZODE_UNCAP=1"}, "cap=268435456 uncapped=1\n"},
        {{"ZODE_UNCAP=0", "ZODE_MAX_OUTPUT_TOKENS=2"}, "cap=8 uncapped=0\n"},
        {{"ZODE_UNCAP=yes", "ZODE_MAX_OUTPUT_BYTES=0"}, "cap=0 uncapped=1\n"},
    };
    for (const Case& c : cases) {
        ProgramResult r = front({"budget"}, c.env);
        EXPECT_EQ(r.out, c.out) << testing::PrintToString(c.env);
        EXPECT_EQ(r.err, c.err) << testing::PrintToString(c.env);
    }
    // The early flags run before the caps are read: no note.
    EXPECT_EQ(front({"--version"}, {"ZODE_MAX_OUTPUT_BYTES=abc"}).err, "");
}

TEST(OutputCaps, Arithmetic) {
    struct Case {
        bool uncap;
        std::optional<uint64_t> tokens;
        std::optional<uint64_t> ceiling;
        uint64_t cap;
    };
    const Case cases[] = {
        {false, std::nullopt, std::nullopt, 102400},
        {false, 1000, std::nullopt, 4000},
        {false, 0, std::nullopt, 0},
        {false, 0, 500, 0},  // a token cap of 0 is no cap at all, not even the ceiling
        {false, 1000, 100, 100},
        {false, 1000, 0, 4000},
        {false, std::nullopt, 0, 102400},
        {false, UINT64_MAX / 4 + 1, std::nullopt, 268435456},  // saturates, then the ceiling
        {false, UINT64_MAX, 0, UINT64_MAX},
        {true, 10, std::nullopt, 268435456},
        {true, 10, 5000, 5000},
        {true, std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        OutputCaps caps = computeOutputCaps(c.uncap, c.tokens, c.ceiling);
        EXPECT_EQ(caps.cap, c.cap);
        EXPECT_EQ(caps.uncapped, c.uncap);
    }
}

const std::string kTokenNote = "prask: output truncated at ~1000 tokens (4003 bytes)\n";
// The test verbs name no hints of their own: they get the neutral ones.
const std::string kHints =
    "prask: try ZODE_MAX_OUTPUT_TOKENS=N \u2014 a larger token cap (4 bytes a token)\n"
    "prask: try ZODE_UNCAP=1 \u2014 the full result, up to the ZODE_MAX_OUTPUT_BYTES ceiling\n";
const std::string kCeilingHint = "prask: try a narrower query, or raise ZODE_MAX_OUTPUT_BYTES\n";

TEST(OutputBudget, WholePiecesAreNeverCutAndRefusedOnlyOnceSpent) {
    // One piece larger than the cap goes out whole and no note follows.
    ProgramResult one = front({"whole", "9000"}, {"ZODE_MAX_OUTPUT_TOKENS=1000"});
    EXPECT_EQ(one.out.size(), 9000u);
    EXPECT_EQ(one.err, "run: whole\n");

    // Below the cap the second piece still goes whole; once spent, the next is refused.
    ProgramResult three = front({"whole", "3000", "2000", "100"}, {"ZODE_MAX_OUTPUT_TOKENS=1000"});
    EXPECT_EQ(three.out.size(), 5000u);
    EXPECT_EQ(three.err, "prask: output truncated at ~1000 tokens (4000 bytes)\n" + kHints + "run: whole\n");
    EXPECT_EQ(three.status, 0);

    // A piece that fills the ceiling exactly is not cut; the cap is then spent.
    ProgramResult full = front({"whole", "4003", "1"}, {"ZODE_MAX_OUTPUT_BYTES=4003"});
    EXPECT_EQ(full.out.size(), 4003u);
    EXPECT_EQ(full.err, kTokenNote + kHints + "run: whole\n");

    ProgramResult uncapped = front({"whole", "10", "10"}, {"ZODE_UNCAP=1", "ZODE_MAX_OUTPUT_BYTES=10"});
    EXPECT_EQ(uncapped.out.size(), 10u);
    EXPECT_EQ(uncapped.err,
              "prask: output truncated at the hard 10-byte OOM ceiling\n" + kCeilingHint + "run: whole\n");

    ProgramResult nocap = front({"whole", "10", "10"}, {"ZODE_MAX_OUTPUT_TOKENS=0"});
    EXPECT_EQ(nocap.out.size(), 20u);
    EXPECT_EQ(nocap.err, "run: whole\n");
}

// The hard ceiling bounds every piece, also one the token cap would let
// through whole: it is cut after its last line that fits below the ceiling,
// and the ceiling note names the ceiling. Only a cap of 0 bounds nothing.
TEST(OutputBudget, HardCeilingCutsAPieceAtALineEnd) {
    auto ceilingNote = [](const std::string& bytes) {
        return "prask: output truncated at the hard " + bytes + "-byte OOM ceiling\n" + kCeilingHint;
    };
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        size_t out_size;
        std::string err;
    };
    const Case cases[] = {
        // Lines are 64 bytes: 62 fit below 4,003, the 63rd crosses it.
        {{"whole", "9000"}, {"ZODE_MAX_OUTPUT_BYTES=4003"}, 62 * 64, ceilingNote("4003")},
        {{"whole", "9000"}, {"ZODE_MAX_OUTPUT_BYTES=4003", "ZODE_MAX_OUTPUT_TOKENS=10"}, 62 * 64, ceilingNote("4003")},
        {{"whole", "9000"}, {"ZODE_MAX_OUTPUT_BYTES=4003", "ZODE_UNCAP=1"}, 62 * 64, ceilingNote("4003")},
        // After a first piece, 1,003 bytes are left: 15 lines of the second.
        {{"whole", "3000", "2000"}, {"ZODE_MAX_OUTPUT_BYTES=4003"}, 3000 + 15 * 64, ceilingNote("4003")},
        // No line end below the ceiling: nothing of the piece goes out.
        {{"whole", "9000"}, {"ZODE_MAX_OUTPUT_BYTES=63"}, 0, ceilingNote("63")},
        {{"whole", "9000"}, {"ZODE_MAX_OUTPUT_BYTES=63", "ZODE_MAX_OUTPUT_TOKENS=0"}, 9000, ""},
    };
    for (const Case& c : cases) {
        ProgramResult r = front(c.args, c.env);
        EXPECT_EQ(r.out.size(), c.out_size) << c.env.back();
        if (c.out_size > 0 && c.out_size < 9000) {
            EXPECT_EQ(r.out.back(), '\n') << c.env.back();
        }
        EXPECT_EQ(r.err, c.err + "run: whole\n") << c.env.back();
        EXPECT_EQ(r.status, 0);
    }
}

TEST(OutputBudget, HintsFollowZodeHints) {
    struct Case {
        std::string value;
        bool hints;
    };
    for (const Case& c : {Case{"0", false}, Case{"NO", false}, Case{"No", false}, Case{"FALSE", false},
                          Case{"", true}, Case{"00", true}, Case{"off", true}, Case{"n", true}}) {
        ProgramResult r = front({"whole", "4003", "1"}, {"ZODE_MAX_OUTPUT_BYTES=4003", "ZODE_HINTS=" + c.value});
        EXPECT_EQ(r.err, kTokenNote + (c.hints ? kHints : "") + "run: whole\n") << c.value;
    }
}

TEST(OutputBudget, StreamedReplayIsCutAfterTheLineThatCrossesTheCap) {
    // 10,000 bytes of 64-byte lines with a cap of 4,000: index 3999 lies in the
    // line that ends at index 4031, so 4,032 bytes go out.
    ProgramResult r = front({"capped", "10000", "10000"}, {"ZODE_MAX_OUTPUT_TOKENS=1000"});
    EXPECT_EQ(r.out.size(), 4032u);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_EQ(r.err, "prask: output truncated at ~1000 tokens (4000 bytes)\n" + kHints + "run: capped\n");

    // In chunks: a chunk that ends exactly at the cap goes whole, and every
    // later chunk is refused.
    ProgramResult hundreds = front({"capped", "10000", "100"}, {"ZODE_MAX_OUTPUT_TOKENS=1000"});
    EXPECT_EQ(hundreds.out.size(), 4000u);
    EXPECT_EQ(hundreds.err, r.err);
    // A crossing chunk that ends with the crossing line is not cut; the next is refused.
    ProgramResult lines = front({"capped", "10000", "96"}, {"ZODE_MAX_OUTPUT_TOKENS=1000"});
    EXPECT_EQ(lines.out.size(), 4032u);
    EXPECT_EQ(lines.err, r.err);

    // A crossing chunk whose only newline is its last byte goes out whole, untruncated.
    ProgramResult whole = front({"capped", std::string(30, 'a') + "\n"}, {"ZODE_MAX_OUTPUT_TOKENS=2"});
    EXPECT_EQ(whole.out, std::string(30, 'a') + "\n");
    EXPECT_EQ(whole.err, "run: capped\n");
    // Not past the hard ceiling, though: no whole line fits below it, so nothing goes out.
    ProgramResult ceiling = front({"capped", std::string(30, 'a') + "\n"}, {"ZODE_MAX_OUTPUT_BYTES=10"});
    EXPECT_EQ(ceiling.out, "");
    EXPECT_EQ(ceiling.err, "prask: output truncated at the hard 10-byte OOM ceiling\n" + kCeilingHint + "run: capped\n");
}

TEST(Process, ClosedPipeIsNoCrash) {
    ProgramResult r = runProgram("/bin/bash", {"-c", "\"$PROBE\" front whole 2000000 | head -c1 >/dev/null; "
                                                     "echo ${PIPESTATUS[0]}"},
                                 {.env = {std::string("PROBE=") + PRASK_PROBE, "ZODE_MAX_OUTPUT_TOKENS=0"}});
    EXPECT_EQ(r.out, "0\n");
}

TEST(Process, StartUpRaisesTheStackLimitAndInstallsHandlers) {
    const std::string handlers = " sigpipe=handler+restart sigio=handler+restart altstack=262144\n";
    struct Case {
        std::string limits;
        std::string stack;
    };
    for (const Case& c : {Case{"ulimit -S -s 8192", "16777216"}, Case{"ulimit -S -s 32768", "33554432"},
                          Case{"ulimit -s 4096", "4194304"}, Case{"ulimit -S -s unlimited", "unlimited"}}) {
        ProgramResult r = runProgram("/bin/bash", {"-c", c.limits + " && exec \"$PROBE\" front process"},
                                     {.env = {std::string("PROBE=") + PRASK_PROBE}});
        EXPECT_EQ(r.out, "stack_soft=" + c.stack + handlers) << c.limits << r.err;
    }
}

}  // namespace
}  // namespace prask::test

// The keep client end to end: the real binary and the probe's test verbs
// against the stand-in daemon.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "support/codex_shelf_writer.h"
#include "support/keep_daemon.h"
#include "support/pty_program.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

using namespace std::string_literals;

const std::string kNoKeep = "prask prask: no keep (no resident daemon on .zode/dider.sock)\n";

// A working tree with a state directory; the daemon listens in it.
class KeepClient : public testing::Test {
protected:
    KeepClient() { tree_.mkdir(".zode"); }

    std::filesystem::path socket() const { return tree_.path() / ".zode" / "dider.sock"; }
    std::string cwd() const { return std::filesystem::canonical(tree_.path()).string(); }

    void startDaemon(const std::vector<std::string>& options = {}) {
        daemon_.emplace(socket(), options, tree_.path());
    }
    std::vector<LoggedFrame> frames() const { return daemon_->frames(); }
    // The daemon logs a client's frames once it has read them all, which for a
    // large offer may be a while after the client has exited.
    std::vector<LoggedFrame> framesOnceLogged(size_t count) const {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        std::vector<LoggedFrame> got = frames();
        while (got.size() < count && std::chrono::steady_clock::now() < deadline) {
            ::usleep(20000);
            got = frames();
        }
        return got;
    }
    std::vector<uint8_t> kinds() const {
        std::vector<uint8_t> out;
        for (const LoggedFrame& frame : frames()) out.push_back(frame.kind);
        return out;
    }

    ProgramResult probe(std::vector<std::string> args, std::vector<std::string> env = {},
                        bool terminal = false) const {
        args.insert(args.begin(), "front");
        ProgramOptions options{.env = std::move(env), .cwd = tree_.str()};
        return terminal ? runProbeOnPty(args, options) : runProbe(args, options);
    }
    ProgramResult prask(const std::vector<std::string>& args, std::vector<std::string> env = {}) const {
        return runPrask(args, {.env = std::move(env), .cwd = tree_.str()});
    }

    // The key written out independently: run in the tree with none of the
    // nine variables set.
    std::string expectedKey(const std::string& exe, const std::string& verb,
                            const std::vector<std::string>& args) const {
        std::string key = "prask\0"s + verb + '\0' + cwd() + '\0';
        for (const std::string& arg : args) key += arg + '\0';
        key += "\0env\0"s;
        for (const char* name : {"ZODE_DIR", "ZODE_ROOTS", "ZODE_SKIP", "ZODE_MAX_OUTPUT_BYTES", "ZODE_UNCAP",
                                 "ZODE_SESSION_SOCK", "NO_COLOR", "ZODE_HYPERLINK", "ZODE_HYPERLINK_SCOPE"}) {
            key += name + "\0\0"s;
        }
        struct stat status;
        EXPECT_EQ(::stat(exe.c_str(), &status), 0);
        key += "\0build\0"s + std::to_string(status.st_size) + '\0' +
               std::to_string(status.st_mtim.tv_sec * 1000000000LL + status.st_mtim.tv_nsec);
        return key;
    }

    static std::string offerPayload(uint64_t epoch, const std::string& key, const std::string& output) {
        return littleEndian(epoch, 8) + "\0"s + littleEndian(key.size(), 4) + key + output;
    }

    TempDir tree_;
    std::optional<KeepDaemon> daemon_;
};

TEST_F(KeepClient, MissComputesAndOffersTheCapturedAnswer) {
    startDaemon({"--epoch", "7"});
    ProgramResult r = probe({"prask", "Foo"}, {"ZODE_TRACE=warm"});
    EXPECT_EQ(r.out, "prask no_config=0 args=[Foo]\n");
    EXPECT_EQ(r.err,
              "prask prask: keep miss at epoch 7 \u2014 computing\n"
              "run: prask\n"
              "keep: offering 29 B at epoch 7 (exit 0)\n");
    EXPECT_EQ(r.status, 0);

    const std::string key = expectedKey(PRASK_PROBE, "prask", {"Foo"});
    std::vector<LoggedFrame> got = frames();
    ASSERT_EQ(got.size(), 4u);
    for (size_t hello : {0, 2}) {
        EXPECT_EQ(got[hello].kind, 1);
        EXPECT_EQ(got[hello].payload, "\x09\x00"s);
    }
    EXPECT_EQ(got[1].kind, 17);
    EXPECT_EQ(got[1].payload, key);
    EXPECT_EQ(got[3].kind, 19);
    EXPECT_EQ(got[3].payload, offerPayload(7, key, r.out));
}

TEST_F(KeepClient, EmptyAnswerIsOfferedAndErrorsOfferNothing) {
    startDaemon();
    ProgramResult empty = probe({"kept", "0"}, {"ZODE_TRACE=warm"});
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err,
              "prask kept: keep miss at epoch 1 \u2014 computing\n"
              "run: kept\n"
              "keep: offering 0 B at epoch 1 (exit 0)\n");
    EXPECT_EQ(frames().back().payload, offerPayload(1, expectedKey(PRASK_PROBE, "kept", {"0"}), ""));

    // The real verb after a miss: its report is offered, whatever it holds.
    ProgramResult answered = prask({"Foo"}, {"ZODE_TRACE=warm"});
    EXPECT_TRUE(answered.out.starts_with("prask Foo  [unknown]\n")) << answered.out;
    EXPECT_EQ(std::regex_replace(answered.err, std::regex("(load|compute) [0-9]+ ms"), "$1 T ms"),
              "prask prask: keep miss at epoch 1 \u2014 computing\n"
              "prask: Foo [unknown] \u00b7 0 files (0 with symbol) \u00b7 0 dep / 0 deps / 0 twins / 0 ripple / "
              "0 comments \u00b7 0 omitted \u00b7 load T ms \u00b7 compute T ms\n"
              "keep: offering " +
                  std::to_string(answered.out.size()) + " B at epoch 1 (exit 0)\n");
    EXPECT_EQ(answered.status, 0);
    // A verb that returns an error code offers nothing.
    ProgramResult corrupt = probe({"kept", "10", "Corrupt"});
    EXPECT_EQ(corrupt.err, "run: kept\nprask: Corrupt\n");
    EXPECT_EQ(corrupt.status, 2);
    // Output that never reached standard output tears the capture.
    ProgramResult torn = runShell("exec \"$PROBE\" front kept 100 >/dev/full",
                                  {.env = {"ZODE_TRACE=warm"}, .cwd = tree_.str()});
    EXPECT_EQ(torn.err,
              "prask kept: keep miss at epoch 1 \u2014 computing\n"
              "run: kept\n"
              "keep: copy torn \u2014 nothing offered\n"
              "prask: NoSpaceLeft\n");
    EXPECT_EQ(torn.status, 2);

    EXPECT_EQ(kinds(), (std::vector<uint8_t>{1, 17, 1, 19, 1, 17, 1, 19, 1, 17, 1, 17}));
    EXPECT_EQ(frames()[5].payload, expectedKey(PRASK_BINARY, "prask", {"Foo"}));
}

TEST_F(KeepClient, SecondRunReplaysTheFirstByteForByte) {
    startDaemon({"--stateful", "--epoch", "3"});
    struct Case {
        std::vector<std::string> args;
        std::string record;
    };
    const Case cases[] = {
        {{"kept", "5000"}, "kept: recalled \u00b7 epoch 3 \u00b7 5000 B\n"},
        {{"Foo", "--json"}, "{\"verb\":\"prask\",\"tier\":\"keep\",\"epoch\":3,\"bytes\":36}\n"},
    };
    for (const Case& c : cases) {
        ProgramResult first = probe(c.args);
        ASSERT_EQ(first.status, 0);
        ASSERT_NE(first.err, c.record);
        ProgramResult second = probe(c.args);
        EXPECT_EQ(second.out, first.out);
        EXPECT_EQ(second.err, c.record);  // the verb did not run
        EXPECT_EQ(second.status, 0);
    }
    // A different argument list is another run.
    EXPECT_EQ(probe({"kept", "5001"}).err, "run: kept\n");
}

TEST_F(KeepClient, HitReplaysAndExitsWithTheKeptStatus) {
    startDaemon({"--lookup", "hit:2:42:kept answer\n"});
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string record;
    };
    const std::string text = "prask: recalled \u00b7 epoch 42 \u00b7 12 B\n";
    const std::string json = "{\"verb\":\"prask\",\"tier\":\"keep\",\"epoch\":42,\"bytes\":12}\n";
    const Case cases[] = {
        {{"Foo"}, {}, text},
        {{"Foo", "--", "--json"}, {}, json},
        {{"Foo", "--json"}, {"ZODE_TRACE_FORMAT="}, text},
        {{"Foo"}, {"ZODE_TRACE_FORMAT=JSON"}, json},
        {{"provenance", "some text"}, {}, "provenance: recalled \u00b7 epoch 42 \u00b7 12 B\n"},
    };
    for (const Case& c : cases) {
        ProgramResult r = prask(c.args, c.env);
        EXPECT_EQ(r.out, "kept answer\n");
        EXPECT_EQ(r.err, c.record);
        EXPECT_EQ(r.status, 2);
    }
}

TEST_F(KeepClient, ReplayWithoutOutputAndUnderTheCap) {
    // 10,000 bytes of 64-byte lines; with a cap of 4,000 bytes the replay ends
    // with the line that crosses it.
    std::string stored;
    for (int line = 0; stored.size() < 10000; ++line) {
        std::string text = "kept line " + std::to_string(line) + " ";
        stored += text + std::string(63 - text.size(), '.') + "\n";
    }
    stored.resize(10000);
    tree_.write("stored", stored);
    startDaemon({"--lookup@1", "hit:2:5:", "--lookup", "hitfile:0:6:" + (tree_.path() / "stored").string()});

    ProgramResult empty = prask({"Foo"});
    EXPECT_EQ(empty.out, "");
    EXPECT_EQ(empty.err, "prask: recalled \u00b7 epoch 5 \u00b7 0 B\n");
    EXPECT_EQ(empty.status, 2);

    ProgramResult capped = prask({"Foo"}, {"ZODE_MAX_OUTPUT_TOKENS=1000"});
    EXPECT_EQ(capped.out, stored.substr(0, stored.find('\n', 3999) + 1));
    EXPECT_EQ(capped.err,
              "prask: output truncated at ~1000 tokens (4000 bytes)\n"
              "prask: try --budget N \u2014 about N tokens of rows, the lowest-ranked left out\n"
              "prask: try ZODE_UNCAP=1 \u2014 the full report, up to ZODE_MAX_OUTPUT_BYTES (or scope with ROOT args)\n"
              "prask: recalled \u00b7 epoch 6 \u00b7 10000 B\n");
    EXPECT_EQ(capped.status, 0);
}

// The hard ceiling bounds a replay as it bounds a computed report: cut after
// its last whole line that fits, with the ceiling's note, whether or not
// ZODE_UNCAP raised the cap to it.
TEST_F(KeepClient, ReplayIsCutAtTheCeilingAfterTheLastWholeLine) {
    std::string stored;
    for (int line = 0; line < 13; ++line) stored += "kept line " + std::to_string(line + 10) + " ..........\n";
    ASSERT_EQ(stored.size(), 312u);
    tree_.write("stored", stored);
    startDaemon({"--lookup", "hitfile:0:6:" + (tree_.path() / "stored").string()});
    const std::string note =
        "prask: output truncated at the hard 300-byte OOM ceiling\n"
        "prask: try ROOT args / --budget N to scope the query, or raise ZODE_MAX_OUTPUT_BYTES\n"
        "prask: recalled \u00b7 epoch 6 \u00b7 312 B\n";
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{"ZODE_MAX_OUTPUT_BYTES=300"}, {"ZODE_MAX_OUTPUT_BYTES=300", "ZODE_UNCAP=1"}}) {
        ProgramResult r = prask({"Foo"}, env);
        EXPECT_EQ(r.out, stored.substr(0, 288)) << testing::PrintToString(env);
        EXPECT_EQ(r.err, note) << testing::PrintToString(env);
        EXPECT_EQ(r.status, 0);
    }
    // Under a ceiling that no line fits below nothing is written.
    ProgramResult none = prask({"Foo"}, {"ZODE_MAX_OUTPUT_BYTES=20"});
    EXPECT_EQ(none.out, "");
    EXPECT_TRUE(none.err.starts_with("prask: output truncated at the hard 20-byte OOM ceiling\n")) << none.err;
    // At the ceiling exactly, the answer is whole.
    ProgramResult whole = prask({"Foo"}, {"ZODE_MAX_OUTPUT_BYTES=312"});
    EXPECT_EQ(whole.out, stored);
    EXPECT_EQ(whole.err, "prask: recalled \u00b7 epoch 6 \u00b7 312 B\n");
}

// A report the output budget cut is not offered: asked again, it is computed
// afresh and cut again with its note and hint, never replayed as if whole.
TEST_F(KeepClient, CutAnswerIsComputedAgainNeverReplayed) {
    tree_.write("src/capf.c", "int capf(int x) {\n    return x;\n}\n");
    for (int i = 0; i < 30; ++i) {
        const std::string n = std::to_string(i);
        tree_.write("src/caller" + n + ".c", "int caller" + n + "(void) { return capf(" + n + "); }\n");
    }
    std::string quoted;
    for (int i = 0; i < 10; ++i) {
        quoted += "    a shelved line, number " + std::to_string(i) + ", long enough to fill a budget;\n";
    }
    tree_.write("doc.txt", quoted);
    const ShelfFile shelved[] = {{"doc.txt", quoted}};
    tree_.write(".zode/codex.shelf", writeShelf(shelved, {.build_time_ns = INT64_MAX}));
    startDaemon({"--stateful"});

    struct Case {
        std::vector<std::string> args;
        std::string hint;
    };
    const Case cases[] = {
        {{"capf", "."}, "prask: try ROOT args / --budget N to scope the query, or raise ZODE_MAX_OUTPUT_BYTES\n"},
        {{"provenance", quoted},
         "prask: try -C 0 / a larger --min-phrase N to trim the rows, or raise ZODE_MAX_OUTPUT_BYTES\n"},
    };
    for (const Case& c : cases) {
        const std::string note = "prask: output truncated at the hard 300-byte OOM ceiling\n" + c.hint;
        ProgramResult first = prask(c.args, {"ZODE_MAX_OUTPUT_BYTES=300", "ZODE_TRACE=warm"});
        EXPECT_GT(first.out.size(), 0u);
        EXPECT_LE(first.out.size(), 300u);
        EXPECT_NE(first.err.find(note), std::string::npos) << first.err;
        EXPECT_TRUE(first.err.ends_with("keep: output cut \u2014 nothing offered\n")) << first.err;
        EXPECT_EQ(first.status, 0);

        ProgramResult second = prask(c.args, {"ZODE_MAX_OUTPUT_BYTES=300"});
        EXPECT_EQ(second.out, first.out);
        EXPECT_TRUE(second.err.starts_with(note)) << second.err;
        EXPECT_EQ(second.err.find("recalled"), std::string::npos) << second.err;
        EXPECT_EQ(second.status, 0);
    }
    // Only hellos and lookups: nothing was offered.
    EXPECT_EQ(kinds(), (std::vector<uint8_t>{1, 17, 1, 17, 1, 17, 1, 17}));

    // Under the ceiling the same report is whole: kept, then replayed.
    ProgramResult whole = prask({"capf", "."});
    EXPECT_GT(whole.out.size(), 300u);
    ProgramResult replayed = prask({"capf", "."});
    EXPECT_EQ(replayed.out, whole.out);
    EXPECT_EQ(replayed.err, "prask: recalled \u00b7 epoch 1 \u00b7 " + std::to_string(whole.out.size()) + " B\n");
}

TEST_F(KeepClient, IneligibleRunsNeverConnect) {
    startDaemon();
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        bool terminal;
        std::string out;
    };
    const std::string foo = "prask no_config=0 args=[Foo]\n";
    const Case cases[] = {
        {{"Foo"}, {"ZODE_NO_KEEP="}, false, foo},
        {{"Foo"}, {"ZODE_NO_KEEP=0"}, false, foo},
        {{"Foo"}, {}, true, foo},
        {{"whole", "10"}, {}, false, "line 0 xxx"},
        // The key leaves the charter out, so runs that change it keep nothing.
        {{"--no-config", "Foo"}, {}, false, "prask no_config=1 args=[Foo]\n"},
        {{"Foo"}, {"ZODE_NO_CONFIG=1"}, false, foo},
        {{"Foo"}, {"ZODE_CHARTER="}, false, foo},
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        env.push_back("ZODE_TRACE=warm,fault");
        ProgramResult r = probe(c.args, env, c.terminal);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.args[0] == "whole" ? "run: whole\n" : "run: prask\n") << testing::PrintToString(c.env);
        EXPECT_EQ(r.status, 0);
    }
    EXPECT_TRUE(frames().empty());
    // ZODE_NO_CONFIG off leaves the charter, and the keep, as usual.
    EXPECT_EQ(probe({"Foo"}, {"ZODE_NO_CONFIG=no"}).status, 0);
    EXPECT_EQ(kinds(), (std::vector<uint8_t>{1, 17, 1, 19}));
}

// Each daemon fault leaves the verb to run as if there were no daemon, and arms no offer.
void expectNoKeep(const ProgramResult& r, const std::string& what) {
    EXPECT_EQ(r.out, "prask no_config=0 args=[Foo]\n") << what;
    EXPECT_EQ(r.err, kNoKeep + "run: prask\n") << what;
    EXPECT_EQ(r.status, 0) << what;
}

TEST_F(KeepClient, DaemonFaultsLeaveTheVerbToRun) {
    const std::vector<std::vector<std::string>> faults = {
        {"--hello", "version:8"},
        {"--hello", "short"},          // payload under 29 bytes
        {"--hello", "trailer"},        // shorter than its own trailer
        {"--hello", "kind:3"},
        {"--hello", "close"},
        {"--hello", "stall:3,ok"},     // stops inside the length
        {"--lookup", "none"},
        {"--lookup", "brief"},         // known, but under 10 bytes
        {"--lookup", "mismatch"},      // output length is not the rest of the payload
        {"--lookup", "kind:2"},        // a hello reply where the lookup reply belongs
        {"--lookup", "kind:20"},
        {"--lookup", "zero"},
        {"--lookup", "huge"},
        {"--lookup", "close"},
        {"--lookup", "delay:600,miss:2"},
        {"--lookup", "stall:7,miss:2"},  // stops inside the payload
    };
    for (const std::vector<std::string>& fault : faults) {
        startDaemon(fault);
        expectNoKeep(probe({"Foo"}, {"ZODE_TRACE=warm,fault"}), fault[1]);
        std::vector<uint8_t> got = kinds();
        EXPECT_EQ(std::count(got.begin(), got.end(), 19), 0) << fault[1];
        daemon_.reset();
    }
}

TEST_F(KeepClient, TreeFileMustNameTheWorkingDirectory) {
    const std::vector<std::vector<std::string>> trees = {
        {"--no-tree"},
        {"--tree", "/elsewhere\n"},
        {"--tree", cwd() + "\r\n"},
        {"--tree", cwd() + "/sub\n"},
    };
    for (const std::vector<std::string>& tree : trees) {
        startDaemon(tree);
        expectNoKeep(probe({"Foo"}, {"ZODE_TRACE=warm"}), tree.back());
        EXPECT_TRUE(frames().empty());
        daemon_.reset();
    }
    startDaemon({"--tree", cwd() + "\n\n\n", "--lookup", "hit:0:1:ok\n"});
    EXPECT_EQ(probe({"Foo"}).out, "ok\n");

    // No daemon behind a tree file that names this directory.
    daemon_.reset();
    std::filesystem::remove(socket());
    expectNoKeep(probe({"Foo"}, {"ZODE_TRACE=warm"}), "no daemon");
}

TEST_F(KeepClient, SocketPathFromTheEnvironment) {
    const std::filesystem::path state = tree_.mkdir("state");
    KeepDaemon daemon(state / "dider.sock", {"--lookup", "hit:0:1:from ZODE_DIR\n"}, tree_.path());
    EXPECT_EQ(probe({"Foo"}, {"ZODE_DIR=" + state.string() + "//"}).out, "from ZODE_DIR\n");

    const std::filesystem::path session = tree_.path() / "session.sock";
    KeepDaemon other(session, {"--lookup", "hit:0:1:from ZODE_SESSION_SOCK\n"}, tree_.path());
    EXPECT_EQ(probe({"Foo"}, {"ZODE_SESSION_SOCK=" + session.string(), "ZODE_DIR=" + state.string()}).out,
              "from ZODE_SESSION_SOCK\n");

    ProgramResult empty = probe({"Foo"}, {"ZODE_SESSION_SOCK=", "ZODE_TRACE=warm"});
    EXPECT_EQ(empty.err, "prask prask: no keep (no resident daemon on )\nrun: prask\n");
    // A socket path longer than a socket address holds: no keep.
    const std::string longPath = "/" + std::string(110, 'd') + "/dider.sock";
    ProgramResult tooLong = probe({"Foo"}, {"ZODE_SESSION_SOCK=" + longPath, "ZODE_TRACE=warm"});
    EXPECT_EQ(tooLong.err, "prask prask: no keep (no resident daemon on " + longPath + ")\nrun: prask\n");
}

// A daemon that paces its bytes: the whole exchange has one deadline, not
// each read. Before, a hello trickled a byte every 0.4 s held the run 14 s,
// and a long lookup reply minutes; the bound below leaves a loaded machine a
// wide margin over the one second the lookup may take.
TEST_F(KeepClient, TricklingDaemonIsGivenUpOnWithinOneDeadline) {
    const std::vector<std::vector<std::string>> daemons = {
        {"--hello", "trickle:400,ok"},
        {"--lookup", "trickle:400,hit:0:1:" + std::string(200, 'x')},
    };
    for (const std::vector<std::string>& options : daemons) {
        startDaemon(options);
        auto start = std::chrono::steady_clock::now();
        expectNoKeep(probe({"Foo"}, {"ZODE_TRACE=warm"}), options[1]);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("trickling %s: released after %.2f s\n", options[0].c_str(), seconds);
        EXPECT_LT(seconds, 8.0) << options[1];
        daemon_.reset();
    }
}

// The offer at exit likewise: a daemon reading 16 KiB every 0.3 s used to
// keep the process alive for about 40 s after its output was written.
TEST_F(KeepClient, SlowReadingDaemonDoesNotHoldTheExit) {
    startDaemon({"--slow-read", "300"});
    auto start = std::chrono::steady_clock::now();
    ProgramResult r = probe({"kept", "2000000"}, {"ZODE_TRACE=fault"});
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("slow-reading daemon: released after %.2f s\n", seconds);
    EXPECT_EQ(r.out.size(), 2000000u);
    EXPECT_EQ(r.err, "run: kept\n");  // a failed send only costs the reuse
    EXPECT_EQ(r.status, 0);
    EXPECT_LT(seconds, 20.0);
}

TEST_F(KeepClient, OfferFaults) {
    // The offer's own connection (the second) meets the fault.
    struct Case {
        std::vector<std::string> daemon;
        std::string spared;  // the fault-lens line, if any
    };
    const Case cases[] = {
        {{"--hello@2", "close"}, "ConnClosed"},
        {{"--hello@2", "delay:600,ok"}, "TimedOut"},
        {{"--hello@2", "version:8"}, ""},
    };
    for (const Case& c : cases) {
        startDaemon(c.daemon);
        ProgramResult r = probe({"kept", "10"}, {"ZODE_TRACE=fault"});
        EXPECT_EQ(r.err, "run: kept\n" + (c.spared.empty() ? ""
                                                           : "spared keep offer (costs only this answer's reuse "
                                                             "next run): " + c.spared + "\n"));
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(kinds(), (std::vector<uint8_t>{1, 17, 1}));
        daemon_.reset();
    }
}

TEST_F(KeepClient, OfferPastTheFrameLimitIsNotSent) {
    startDaemon();
    // The frame's length field counts the kind byte, 13 header bytes, the key and the output.
    const uint64_t keySize = expectedKey(PRASK_PROBE, "kept", {"16777202"}).size();
    const uint64_t largest = 16777216 - 14 - keySize;
    const std::string size = std::to_string(largest);
    ASSERT_EQ(size.size(), 8u);  // the key's size does not depend on which of the two sizes is asked for
    ProgramResult fits = probe({"kept", size}, {"ZODE_TRACE=fault"});
    EXPECT_EQ(fits.err, "run: kept\n");
    std::vector<LoggedFrame> logged = framesOnceLogged(4);
    ASSERT_EQ(logged.back().kind, 19);
    EXPECT_EQ(logged.back().payload.size(), 16777215u);

    ProgramResult over = probe({"kept", std::to_string(largest + 1)}, {"ZODE_TRACE=fault,warm"});
    EXPECT_EQ(over.out.size(), largest + 1);
    EXPECT_EQ(over.err,
              "prask kept: keep miss at epoch 1 \u2014 computing\n"
              "run: kept\n"
              "keep: offering " + std::to_string(largest + 1) + " B at epoch 1 (exit 0)\n"
              "spared keep offer (costs only this answer's reuse next run): StreamTooLong\n");
    EXPECT_EQ(kinds(), (std::vector<uint8_t>{1, 17, 1, 19, 1, 17, 1}));
}

// The charter is read before a kept answer is asked for: one that cannot be
// parsed ends the run with its messages and status 2, as a computed run ends,
// whatever the daemon holds.
TEST_F(KeepClient, UnparsableCharterEndsTheRunBeforeAnyLookup) {
    startDaemon({"--lookup", "hit:0:42:kept answer\n"});
    tree_.write(".divazuz.avur", "bogus = 1\n");
    for (const std::vector<std::string>& args : {std::vector<std::string>{"Foo"}, {"provenance", "some pasted text"}}) {
        ProgramResult r = prask(args);
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_TRUE(r.err.starts_with("prask: .divazuz.avur:1: ")) << r.err;
        EXPECT_EQ(r.err.find("recalled"), std::string::npos) << r.err;
        EXPECT_EQ(r.status, 2) << args[0];
    }
    EXPECT_TRUE(frames().empty());
}

// A kept answer is replayed only when it holds what a fresh run writes: one
// with a control byte (a terminal's title, a screen clear) is computed afresh,
// and the fresh answer offered in its place; the links of a run with links
// on are what such a run writes.
TEST_F(KeepClient, KeptAnswerWithBytesNoRunWritesIsComputedAfresh) {
    tree_.write("stored", "kept \x1b]0;pwned\a answer\n");
    const std::string link = "\x1b]8;;file:///w/a.c\x1b\\a.c:1\x1b]8;;\x1b\\  [use]\n";
    tree_.write("linked", link);
    startDaemon({"--lookup@1", "hitfile:0:9:" + (tree_.path() / "stored").string(), "--lookup@3",
                 "hitfile:0:9:" + (tree_.path() / "linked").string(), "--lookup@4",
                 "hitfile:0:9:" + (tree_.path() / "linked").string()});
    ProgramResult refused = probe({"Foo"}, {"ZODE_TRACE=warm"});
    EXPECT_EQ(refused.out, "prask no_config=0 args=[Foo]\n");
    EXPECT_EQ(refused.err,
              "prask prask: kept answer at epoch 9 holds bytes no run writes \u2014 computing\n"
              "run: prask\n"
              "keep: offering 29 B at epoch 9 (exit 0)\n");
    EXPECT_EQ(refused.status, 0);
    EXPECT_EQ(kinds(), (std::vector<uint8_t>{1, 17, 1, 19}));

    ProgramResult linked = probe({"Foo"}, {"ZODE_HYPERLINK=always"});
    EXPECT_EQ(linked.out, link);
    EXPECT_EQ(linked.err, "prask: recalled \u00b7 epoch 9 \u00b7 " + std::to_string(link.size()) + " B\n");
    ProgramResult unlinked = probe({"Foo"});
    EXPECT_EQ(unlinked.out, "prask no_config=0 args=[Foo]\n");
}

// A run ends with 0, or 2 on any error past start-up: a kept answer with
// another status (1 is the environment's at start-up alone) cannot be one a
// run gave, so it is computed afresh and the fresh answer offered in its
// place, as one with bytes no run writes is.
TEST_F(KeepClient, KeptAnswerWithAStatusNoRunEndsWithIsComputedAfresh) {
    for (int status : {1, 3, 77, 255}) {
        SCOPED_TRACE(status);
        startDaemon({"--lookup", "hit:" + std::to_string(status) + ":7:x"});
        ProgramResult refused = probe({"Foo"}, {"ZODE_TRACE=warm"});
        EXPECT_EQ(refused.out, "prask no_config=0 args=[Foo]\n");
        EXPECT_EQ(refused.err, "prask prask: kept answer at epoch 7 exits with status " + std::to_string(status) +
                                   ", which no run ends with \u2014 computing\n"
                                   "run: prask\n"
                                   "keep: offering 29 B at epoch 7 (exit 0)\n");
        EXPECT_EQ(refused.status, 0);
        EXPECT_EQ(kinds(), (std::vector<uint8_t>{1, 17, 1, 19}));
        daemon_.reset();
    }
    // The real binary: the issue's own reply is no longer replayed.
    startDaemon({"--lookup", "hit:77:3:x"});
    ProgramResult fresh = prask({"compute", "."}, {"ZODE_TRACE_FORMAT=json"});
    EXPECT_NE(fresh.out, "x");
    EXPECT_EQ(fresh.err.find("recalled"), std::string::npos) << fresh.err;
    EXPECT_EQ(fresh.status, 0);
}

TEST_F(KeepClient, DaemonOfAnotherUserIsNotTrusted) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a daemon as another user";
    startDaemon({"--peer-uid", "65534"});
    expectNoKeep(probe({"Foo"}, {"ZODE_TRACE=warm"}), "peer nobody");
    EXPECT_TRUE(frames().empty());
}

}  // namespace
}  // namespace prask::test

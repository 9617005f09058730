// The prask verb end to end: the real binary on small fixture trees. The
// first fixture keeps the dependency and ripple sections empty by
// construction: the seed's body names nothing defined elsewhere, and no other
// source file mentions the units that use the seed. The call chain fills them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

const std::string kUsage = "usage: prask prask SYMBOL [--budget N] [--json] [ROOT...]\n";
const std::string kNoDefinitionNote =
    "note: no definition site found \xE2\x80\x94 the symbol may be external, declared outside the searched roots, "
    "or a partial name\n";

// The run summary with its timings replaced by T.
std::string timeless(const std::string& err) {
    return std::regex_replace(err, std::regex("(load |compute |\"load_ms\":|\"compute_ms\":)[0-9]+"), "$1T");
}

std::string summaryLine(const std::string& symbol, const std::string& kind, const std::string& counts) {
    return "prask: " + symbol + " [" + kind + "] \xC2\xB7 " + counts + " \xC2\xB7 load T ms \xC2\xB7 compute T ms\n";
}

// The report of the sequential load, which holds every body in memory, after
// checking that the streamed road gives the same bytes with each worker
// count: it keeps only small bodies and reads the others again.
ProgramResult wholeLoadLikeStreamed(const std::string& tree, const std::vector<std::string>& args,
                                    const std::vector<std::string>& worker_counts) {
    const ProgramResult whole = runPrask(args, {.env = {"ZODE_WORKERS=8", "ZODE_NO_PARALLEL_LOAD=1"}, .cwd = tree});
    EXPECT_EQ(whole.status, 0) << whole.err;
    for (const std::string& workers : worker_counts) {
        const ProgramResult streamed = runPrask(args, {.env = {"ZODE_WORKERS=" + workers}, .cwd = tree});
        EXPECT_EQ(streamed.out, whole.out) << workers;
        EXPECT_EQ(timeless(streamed.err), timeless(whole.err)) << workers;
        EXPECT_EQ(streamed.status, 0);
    }
    return whole;
}

class PraskRun : public testing::Test {
protected:
    PraskRun() {
        tree_.mkdir(".zode");
        // Settings both files hold, so that they share text of some length.
        const std::string settings = "\n// The settings a file leaves out keep these values.\n"
                                     "var defaults = map[string]string{\n\t\"timeout\": \"30s\",\n"
                                     "\t\"retries\": \"3\",\n\t\"verbose\": \"false\",\n}\n";
        tree_.write("lib/config.go", "package lib\n\n// parseConfig reads the file.\nfunc parseConfig(path string) int {\n"
                                     "\treturn 1\n}\n" + settings);
        // Kin of the seed's file that never names the seed as a whole word.
        tree_.write("lib/config_old.go", "package lib\n\n// parseConfigOld reads the file.\n"
                                         "func parseConfigOld(path string) int {\n\treturn 1\n}\n" + settings);
        tree_.write("app/main.go", "package main\n\nfunc startApp() {\n\tn := parseConfig(\"x\")\n\t_ = n\n}\n");
        tree_.write("docs/notes.md", "See parseConfig for details.\n");
    }

    ProgramResult run(const std::vector<std::string>& args, std::vector<std::string> env = {}) const {
        return runPrask(args, {.env = std::move(env), .cwd = tree_.str()});
    }

    TempDir tree_;
};

const std::string kTextReport =
    "prask parseConfig  [function]\n"
    "seed:\n"
    "  lib/config.go:4\n"
    "direct dependents (1 of 1):\n"
    "  app/main.go:4  in startApp  [use]\n"
    "comments (2 of 2):\n"
    "  docs/notes.md:1  See parseConfig for details.\n"
    "  lib/config.go:3  // parseConfig reads the file.\n"
    "tangential twins (1):\n"
    "  lib/config_old.go  dist=";

TEST_F(PraskRun, TextReportAndSummary) {
    for (const auto& args : std::vector<std::vector<std::string>>{{"parseConfig"}, {"prask", "parseConfig", "."}}) {
        const ProgramResult r = run(args);
        EXPECT_EQ(r.out.substr(0, kTextReport.size()), kTextReport);
        EXPECT_TRUE(std::regex_match(r.out.substr(kTextReport.size()), std::regex("0\\.[0-5][0-9]\n")));
        EXPECT_EQ(timeless(r.err), summaryLine("parseConfig", "function",
                                               "4 files (4 with symbol) \xC2\xB7 1 dep / 0 deps / 1 twins / "
                                               "0 ripple / 2 comments \xC2\xB7 0 omitted"));
        EXPECT_EQ(r.status, 0);
    }
}

TEST_F(PraskRun, JsonReportAndRecord) {
    const ProgramResult r = run({"prask", "--json", "parseConfig", "."});
    const std::string head =
        R"({"seed":{"symbol":"parseConfig","kind":"function","def":[{"path":"lib/config.go","line":4,"generated":false}]},)"
        R"("direct":{"dependents":[{"path":"app/main.go","line":4,"in":"startApp","use":"use","generated":false}],)"
        R"("dependencies":[]},"tangential":{"twins":[{"path":"lib/config_old.go","distance":0.)";
    const std::string tail =
        R"(}],"ripple":[]},"comments":[{"path":"docs/notes.md","line":1,"text":"See parseConfig for details."},)"
        R"({"path":"lib/config.go","line":3,"text":"// parseConfig reads the file."}],"stats":{"files":4,)"
        R"("with_symbol":4,"dependents":1,"dependencies":0,"twins":1,"ripple":0,"comments":2,"omitted":0,)"
        R"("short_name":false},"notes":[]})"
        "\n";
    ASSERT_EQ(r.out.size(), head.size() + 4 + tail.size());
    EXPECT_EQ(r.out.substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(r.out.substr(head.size(), 4), std::regex("[0-5][0-9]{3}")));
    EXPECT_EQ(r.out.substr(head.size() + 4), tail);
    EXPECT_EQ(timeless(r.err),
              R"({"verb":"prask","symbol":"parseConfig","kind":"function","files":4,"files_with_symbol":4,)"
              R"("dependents":1,"dependencies":0,"twins":1,"ripple":0,"comments":2,"omitted":0,"load_ms":T,)"
              R"("compute_ms":T})"
              "\n");
    EXPECT_EQ(r.status, 0);

    // A trace format that is not JSON wins over --json for the record.
    const ProgramResult text = run({"prask", "--json", "parseConfig", "."}, {"ZODE_TRACE_FORMAT=plain"});
    EXPECT_EQ(text.out, r.out);
    EXPECT_TRUE(text.err.starts_with("prask: parseConfig [function] \xC2\xB7 4 files")) << text.err;
    // It turns only the record to JSON: trace lines stay text.
    const ProgramResult json = run({"parseConfig", "."}, {"ZODE_TRACE_FORMAT=JSON", "ZODE_TRACE=link"});
    EXPECT_TRUE(json.out.starts_with("prask parseConfig  [function]\n"));
    EXPECT_TRUE(json.err.starts_with("link: off \xC2\xB7 stdout is not a terminal\n"
                                     R"({"verb":"prask","symbol":"parseConfig",)"))
        << json.err;
}

// A budget of 0 keeps every header and no budgeted row.
TEST_F(PraskRun, ZeroBudget) {
    const ProgramResult r = run({"parseConfig", "--budget", "0", "."});
    EXPECT_EQ(r.out,
              "prask parseConfig  [function]\nseed:\n  lib/config.go:4\ndirect dependents (1 of 1):\n"
              "comments (2 of 2):\ntangential twins (1):\nomitted: 4\n");
    EXPECT_EQ(timeless(r.err), summaryLine("parseConfig", "function",
                                           "4 files (4 with symbol) \xC2\xB7 1 dep / 0 deps / 1 twins / "
                                           "0 ripple / 2 comments \xC2\xB7 4 omitted"));
    EXPECT_EQ(r.status, 0);
}

TEST_F(PraskRun, NoHitIsAnEmptyReport) {
    const ProgramResult r = run({"nosuchsym", "."});
    EXPECT_EQ(r.out, "prask nosuchsym  [unknown]\nseed:\n  (no definition site found)\n" + kNoDefinitionNote);
    EXPECT_EQ(timeless(r.err), summaryLine("nosuchsym", "unknown",
                                           "4 files (0 with symbol) \xC2\xB7 0 dep / 0 deps / 0 twins / "
                                           "0 ripple / 0 comments \xC2\xB7 0 omitted"));
    EXPECT_EQ(r.status, 0);
}

// Without a definition, the folders the walk passed by for their built-in
// names are named, on the streamed road and the whole load's alike.
TEST_F(PraskRun, NoDefinitionNamesTheFoldersABuiltInRuleSkips) {
    tree_.write("dist/lib.js", "function hiddenThing() {}\n");
    tree_.write("app/dist/x.js", "function hiddenThing() {}\n");
    tree_.write("build/y.js", "function hiddenThing() {}\n");
    tree_.write("app/use.js", "hiddenThing()\n");
    const std::string kSkipsNote = "note: not read: dist/, build/ \xE2\x80\x94 3 folders that a built-in rule skips\n";
    for (const std::vector<std::string>& env : {std::vector<std::string>{}, {"ZODE_NO_PARALLEL_LOAD=1"}}) {
        const ProgramResult r = run({"hiddenThing"}, env);
        EXPECT_TRUE(r.out.ends_with(kNoDefinitionNote + kSkipsNote)) << r.out;
        EXPECT_EQ(r.status, 0);
    }
    // With a definition the note is left out.
    tree_.write("app/def.js", "function hiddenThing() {}\n");
    EXPECT_EQ(run({"hiddenThing"}).out.find("not read:"), std::string::npos);
}

// Text from files is repaired in JSON and in the run record, quoted in text.
TEST_F(PraskRun, InvalidUtf8Symbol) {
    const ProgramResult r = run({"prask", "--json", "ab\xFF", "."});
    EXPECT_TRUE(r.out.starts_with("{\"seed\":{\"symbol\":\"ab\xEF\xBF\xBD\",\"kind\":\"unknown\"")) << r.out;
    EXPECT_TRUE(r.err.starts_with("{\"verb\":\"prask\",\"symbol\":\"ab\xEF\xBF\xBD\",\"kind\":\"unknown\""))
        << r.err;
    const ProgramResult text = run({"ab\xFF", "."});
    EXPECT_TRUE(text.out.starts_with("prask \"ab\\377\"  [unknown]\n")) << text.out;
    EXPECT_TRUE(text.err.starts_with("prask: \"ab\\377\" [unknown]")) << text.err;
}

TEST_F(PraskRun, RootsThatCannotBeOpened) {
    tree_.write("plain.txt", "parseConfig\n");
    const ProgramResult r = run({"parseConfig", "no_such_dir", "plain.txt"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "prask: no_such_dir: No such file or directory (os error 2)\n"
              "prask: plain.txt: Not a directory (os error 20)\n");
    EXPECT_EQ(r.status, 2);

    // One root that opens is enough; the others are passed over.
    const ProgramResult some = run({"parseConfig", "no_such_dir", "docs"});
    EXPECT_EQ(some.out,
              "prask parseConfig  [unknown]\nseed:\n  (no definition site found)\ncomments (1 of 1):\n"
              "  docs/notes.md:1  See parseConfig for details.\n" +
                  kNoDefinitionNote);
    EXPECT_EQ(some.status, 0);

    // An empty root is the current directory, as the load reads it.
    const ProgramResult empty = run({"parseConfig", ""});
    EXPECT_TRUE(empty.out.starts_with("prask parseConfig  [function]\n")) << empty.out;
    EXPECT_EQ(empty.status, 0);
}

TEST_F(PraskRun, ArgumentErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const Case cases[] = {
        {{"prask"}, kUsage},
        {{"prask", "--json"}, kUsage},
        {{"prask", "", "src"}, "prask prask: empty SYMBOL\n"},
        {{"parseConfig", "-x"}, "prask prask: unknown flag -x\n"},
        {{"parseConfig", "--budget"}, "--budget needs a number\n"},
        {{"parseConfig", "--budget", "1_"}, "--budget: bad number: 1_\n"},
        {{"parseConfig", "--budget", "-1"}, "--budget: bad number: -1\n"},
    };
    for (const Case& c : cases) {
        const ProgramResult r = run(c.args);
        EXPECT_EQ(r.out, "") << c.args.back();
        EXPECT_EQ(r.err, c.err) << c.args.back();
        EXPECT_EQ(r.status, 2) << c.args.back();
    }
}

// A word that looks like a flag is SYMBOL when it comes first; after "--"
// every word is a root.
TEST_F(PraskRun, FlagLikeWords) {
    const ProgramResult r = run({"prask", "-x", "docs"});
    EXPECT_EQ(r.out,
              "prask -x  [unknown]\nseed:\n  (no definition site found)\nnote: short/common name \xE2\x80\x94 "
              "dependents may be broad; prefer a qualified form\n" +
                  kNoDefinitionNote);
    EXPECT_EQ(r.status, 0);
    const ProgramResult rooted = run({"parseConfig", "--", "--json"});
    EXPECT_EQ(rooted.out, "");
    EXPECT_EQ(rooted.err, "prask: --json: No such file or directory (os error 2)\n");
    EXPECT_EQ(rooted.status, 2);
}

// A closed standard output ends the run as a failed write does, after the
// summary; a reader that went away (a closed pipe) is no error.
TEST_F(PraskRun, ClosedStandardOutput) {
    const std::string summary = summaryLine("parseConfig", "function",
                                            "4 files (4 with symbol) \xC2\xB7 1 dep / 0 deps / 1 twins / "
                                            "0 ripple / 2 comments \xC2\xB7 0 omitted");
    const ProgramResult closed = runShell("exec \"$PRASK\" parseConfig . >&-", {.cwd = tree_.str()});
    EXPECT_EQ(closed.out, "");
    EXPECT_EQ(timeless(closed.err), summary + "prask: NotOpenForWriting\n");
    EXPECT_EQ(closed.status, 2);

    // The reader is gone well before the report is written.
    const ProgramResult piped =
        runShell("{ sleep 0.5; \"$PRASK\" parseConfig .; echo \"status $?\" >&2; } | true", {.cwd = tree_.str()});
    EXPECT_EQ(timeless(piped.err), summary + "status 0\n");
    EXPECT_EQ(piped.status, 0);
}

// The file of 40,000 one-word definitions and one function: every line
// defines the seed, so the seed's body is chosen among 40,001 sites of one
// file, and the report lists the first 40 of them.
class PraskManySitesRun : public testing::Test {
protected:
    PraskManySitesRun() {
        tree_.mkdir(".zode");
        std::string body;
        for (int i = 0; i < 40000; ++i) body += "foo bar\n";
        tree_.write("q/q.js", body + "function foo() { return 1; }\n");
    }

    ProgramResult run(const std::vector<std::string>& args, std::vector<std::string> env = {}) const {
        return runPrask(args, {.env = std::move(env), .cwd = tree_.str()});
    }

    TempDir tree_;
};

TEST_F(PraskManySitesRun, ReportListsTheFirstFortySites) {
    std::string text = "prask foo  [function]\nseed:\n";
    std::string json = R"({"seed":{"symbol":"foo","kind":"function","def":[)";
    for (int line = 1; line <= 40; ++line) {
        text += "  q/q.js:" + std::to_string(line) + "\n";
        json += (line > 1 ? "," : "") + std::string(R"({"path":"q/q.js","line":)") + std::to_string(line) +
                R"(,"generated":false})";
    }
    text += "omitted: 39961\n";
    json += R"(]},"direct":{"dependents":[],"dependencies":[]},"tangential":{"twins":[],"ripple":[]},)"
            R"("comments":[],"stats":{"files":1,"with_symbol":1,"dependents":0,"dependencies":0,"twins":0,)"
            R"("ripple":0,"comments":0,"omitted":39961,"short_name":false},"notes":[]})"
            "\n";

    const ProgramResult r = run({"foo", "q"});
    EXPECT_EQ(r.out, text);
    EXPECT_EQ(timeless(r.err), summaryLine("foo", "function",
                                           "1 files (1 with symbol) \xC2\xB7 0 dep / 0 deps / 0 twins / "
                                           "0 ripple / 0 comments \xC2\xB7 39961 omitted"));
    EXPECT_EQ(r.status, 0);

    const ProgramResult j = run({"foo", "q", "--json"});
    EXPECT_EQ(j.out, json);
    EXPECT_EQ(j.status, 0);
}

// The hard ceiling (lowered here from its 256 MiB) cuts the report after its
// last line below it; a JSON report is one line, so none of it goes out.
TEST_F(PraskManySitesRun, HardCeilingCutsTheReportAtALineEnd) {
    const std::string note =
        "prask: output truncated at the hard 100-byte OOM ceiling\n"
        "prask: try ROOT args / --budget N to scope the query, or raise ZODE_MAX_OUTPUT_BYTES\n";
    const ProgramResult r = run({"foo", "q"}, {"ZODE_MAX_OUTPUT_BYTES=100"});
    std::string text = "prask foo  [function]\nseed:\n";
    for (int line = 1; line <= 6; ++line) text += "  q/q.js:" + std::to_string(line) + "\n";
    EXPECT_EQ(r.out, text);  // 94 bytes; the seventh line would end at 105
    EXPECT_EQ(timeless(r.err), note + summaryLine("foo", "function",
                                                  "1 files (1 with symbol) \xC2\xB7 0 dep / 0 deps / 0 twins / "
                                                  "0 ripple / 0 comments \xC2\xB7 39961 omitted"));
    EXPECT_EQ(r.status, 0);

    const ProgramResult j = run({"foo", "q", "--json"}, {"ZODE_MAX_OUTPUT_BYTES=100"});
    EXPECT_EQ(j.out, "");
    EXPECT_TRUE(j.err.starts_with(note)) << j.err;
    EXPECT_EQ(j.status, 0);
}

// One function and 200 callers of it, each in a file of its own below
// src/deep; the definition sits in src/def.c, beside that folder.
class PraskCallersRun : public testing::Test {
protected:
    PraskCallersRun() {
        tree_.mkdir(".zode");
        tree_.write("src/def.c", "int targetSym(int x) {\n    return x + 1;\n}\n");
        for (int i = 0; i < 200; ++i) {
            const std::string n = std::to_string(i);
            tree_.write("src/deep/caller" + n + ".c",
                        "int caller" + n + "(void) {\n    return targetSym(" + n + ");\n}\n");
        }
    }

    ProgramResult run(const std::vector<std::string>& args, std::vector<std::string> env = {}) const {
        return runPrask(args, {.env = std::move(env), .cwd = tree_.str()});
    }

    TempDir tree_;
};

// Whether `err` is `lines` followed by the run's one summary line.
void expectLinesThenSummary(const std::string& err, const std::string& lines, const std::string& where) {
    EXPECT_EQ(err.substr(0, lines.size()), lines) << where;
    const std::string rest = err.substr(std::min(lines.size(), err.size()));
    EXPECT_TRUE(rest.starts_with("prask: targetSym [")) << where << "\n" << err;
    EXPECT_EQ(std::count(rest.begin(), rest.end(), '\n'), 1) << where << "\n" << err;
}

// The hint after a report cut at the ceiling names only what prask takes:
// each of its '-' words, with its number, gives a run, not an unknown flag.
TEST_F(PraskCallersRun, HintAfterACutReportNamesOnlyPrasksOptions) {
    const ProgramResult r = run({"targetSym"}, {"ZODE_MAX_OUTPUT_BYTES=300"});
    EXPECT_LE(r.out.size(), 300u);
    const std::string hint = "prask: try ROOT args / --budget N to scope the query, or raise ZODE_MAX_OUTPUT_BYTES\n";
    expectLinesThenSummary(r.err, "prask: output truncated at the hard 300-byte OOM ceiling\n" + hint, "cut");
    EXPECT_EQ(r.status, 0);

    // Every word of the hint that begins with '-', given its number for "N".
    std::istringstream words(hint);
    int flags = 0;
    for (std::string word, next; words >> word;) {
        if (!word.starts_with('-')) continue;
        std::vector<std::string> args{"targetSym", word};
        if (words >> next) args.push_back(next == "N" ? "10" : next);
        const ProgramResult followed = run(args, {"ZODE_MAX_OUTPUT_BYTES=300"});
        EXPECT_EQ(followed.status, 0) << word << ": " << followed.err;
        EXPECT_EQ(followed.err.find("unknown flag"), std::string::npos) << followed.err;
        ++flags;
    }
    EXPECT_EQ(flags, 1);

    // The hint followed: a budget keeps the report below the ceiling, whole.
    const ProgramResult budgeted = run({"targetSym", "--budget", "10"}, {"ZODE_MAX_OUTPUT_BYTES=300"});
    EXPECT_TRUE(budgeted.out.starts_with("prask targetSym  [function]\nseed:\n  src/def.c:1\n")) << budgeted.out;
    expectLinesThenSummary(budgeted.err, "", "budgeted");
    EXPECT_EQ(budgeted.status, 0);
}

// Each root that no walk can read gets one line, whether or not another root
// opens, from whichever source the roots came, and whichever load runs; a
// run none of whose roots opens ends with status 2 after those lines.
TEST_F(PraskCallersRun, EachUnreadRootIsNamedOnce) {
    const std::string file = "prask: src/def.c: Not a directory (os error 20)\n";
    const std::string missing = "prask: nope: No such file or directory (os error 2)\n";
    const std::string gone = "prask: gone: No such file or directory (os error 2)\n";
    const std::string reason = "No such file or directory (os error 2)\n";
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string charter;  // written as .divazuz.avur for the case
        std::string lines;
        int status;
    };
    const Case cases[] = {
        {{"targetSym", "src/deep", "src/def.c"}, {}, "", file, 0},
        {{"targetSym", "nope", "src/deep"}, {}, "", missing, 0},
        {{"targetSym", "src/def.c", "nope"}, {}, "", file + missing, 2},
        {{"targetSym"}, {"ZODE_ROOTS=src/deep:nope"}, "", missing, 0},
        {{"targetSym"}, {"ZODE_ROOTS=src/def.c nope"}, "", file + missing, 2},
        {{"targetSym"}, {}, "roots = [\"gone\", \"src/deep\"]", gone, 0},
        {{"targetSym", "src/deep"}, {}, "roots = [\"gone\"]", "", 0},  // operands win over the charter
        // A word from outside is written as every such text is: quoted when
        // it holds bytes that are not UTF-8 or a control byte.
        {{"targetSym", "no\xFF" "dir", "src/deep"}, {}, "", "prask: \"no\\377dir\": " + reason, 0},
        {{"targetSym"}, {"ZODE_ROOTS=src/deep,a\xFF" "b"}, "", "prask: \"a\\377b\": " + reason, 0},
        {{"targetSym"}, {"ZODE_ROOTS=c\x1B" "d"}, "", "prask: \"c\\033d\": " + reason, 2},
        {{"targetSym"}, {}, "roots = [\"g\xC3\" \"src/deep\"]", "prask: \"g\\303\": " + reason, 0},
        {{"targetSym", "\xC3\xA9t\xC3\xA9", "src/deep"}, {}, "", "prask: \xC3\xA9t\xC3\xA9: " + reason, 0},
    };
    for (const Case& c : cases) {
        if (!c.charter.empty()) tree_.write(".divazuz.avur", c.charter);
        for (const char* sequential : {"0", "1"}) {
            std::vector<std::string> env = c.env;
            env.push_back(std::string("ZODE_NO_PARALLEL_LOAD=") + sequential);
            const ProgramResult r = run(c.args, env);
            const std::string where = c.args.back() + " " + (c.env.empty() ? c.charter : c.env[0]) + " " + sequential;
            if (c.status == 0) {
                expectLinesThenSummary(r.err, c.lines, where);
                EXPECT_TRUE(r.out.starts_with("prask targetSym  [")) << where;
            } else {
                EXPECT_EQ(r.err, c.lines) << where;
                EXPECT_EQ(r.out, "") << where;
            }
            EXPECT_EQ(r.status, c.status) << where;
        }
        std::filesystem::remove(tree_.path() / ".divazuz.avur");
    }

    // The defining file named beside the callers' folder is named, not read.
    const ProgramResult r = run({"targetSym", "src/deep", "src/def.c"});
    EXPECT_TRUE(r.out.starts_with("prask targetSym  [unknown]\nseed:\n  (no definition site found)\n")) << r.out;
}

// A folder the user may not read, as an unprivileged user would meet it (the
// suite runs as root, which reads any folder: then setpriv drops to nobody).
TEST_F(PraskCallersRun, UnreadableFolderIsNamed) {
    const bool root = ::geteuid() == 0;
    if (root && ::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to drop root";
    namespace fs = std::filesystem;
    tree_.write("locked/x.c", "int x(void) { return targetSym(1); }\n");
    fs::permissions(tree_.path(), fs::perms(0755));
    fs::permissions(tree_.path() / "locked", fs::perms::none);
    for (const char* sequential : {"0", "1"}) {
        std::vector<std::string> command{"targetSym", "locked", "src"};
        const ProgramOptions options{.env = {std::string("ZODE_NO_PARALLEL_LOAD=") + sequential}, .cwd = tree_.str()};
        ProgramResult r;
        if (root) {
            command.insert(command.begin(), {"--reuid=65534", "--regid=65534", "--clear-groups", PRASK_BINARY});
            r = runProgram("/usr/bin/setpriv", command, options);
        } else {
            r = runPrask(command, options);
        }
        expectLinesThenSummary(r.err, "prask: locked: Permission denied (os error 13)\n", sequential);
        EXPECT_TRUE(r.out.starts_with("prask targetSym  [function]\n")) << r.out;
        EXPECT_EQ(r.status, 0);
    }
    fs::permissions(tree_.path() / "locked", fs::perms(0755));
}

// A seeded tree with every section past its cap: near copies of the seed's
// file (twins), callers and their callers (dependents, ripple), helpers the
// seed calls (dependencies), notes (comments); enough files that every worker
// gets some of each share.
class PraskWideRun : public testing::Test {
protected:
    PraskWideRun() {
        tree_.mkdir(".zode");
        std::mt19937 random(2044);
        const std::string seed = "package store\n\n// loadTarget reads the target.\nfunc loadTarget(path string) int {\n"
                                 "\treturn openFile(path) + checkSize(path)\n}\n\n"
                                 "// The records follow the header: a count, then one record a line,\n"
                                 "// each with its key, its size and the offset of its body.\n";
        for (const char* folder : {"store", "docs", "cmd"}) tree_.mkdir(folder);
        for (int i = 0; i < 400; ++i) {
            const std::string n = std::to_string(i);
            switch (random() % 6) {
            case 0:
                tree_.write("store/copy" + n + (i % 4 == 0 ? ".pb.go" : ".go"),
                            seed + "// copy " + std::to_string(random() % 7) + "\n");
                break;
            case 1:
                tree_.write("docs/note" + n + ".md", "See loadTarget; also loadTarget.\nNothing here.\n");
                break;
            case 2:
                tree_.write("cmd/run" + n + ".go", "package cmd\n\nimport \"example.com/store\"\n\nfunc run" + n +
                                                       "() {\n\tstore.UseTarget" + std::to_string(random() % 30) +
                                                       "()\n}\n");
                break;
            default: {
                const std::string unit = "UseTarget" + std::to_string(i % 30);
                tree_.write("store/use" + n + (i % 5 == 0 ? "_gen.go" : ".go"),
                            "package store\n\n// " + unit + " wraps loadTarget.\nfunc " + unit +
                                "() int {\n\tn := loadTarget(\"x\")\n\treturn n\n}\n\nvar label = \"loadTarget\"\n");
                break;
            }
            }
        }
        tree_.write("store/load.go",
                    seed + "func openFile(p string) int { return 1 }\nfunc checkSize(p string) int { return 2 }\n");
    }

    ProgramResult run(const std::vector<std::string>& args, const std::string& workers) const {
        return runPrask(args, {.env = {"ZODE_WORKERS=" + workers}, .cwd = tree_.str()});
    }

    TempDir tree_;
};

// The per-file work is shared among the workers; the report may not change.
TEST_F(PraskWideRun, OneWorkerAndManyGiveTheSameReport) {
    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"prask", "loadTarget", "."};
        if (json) args.push_back("--json");
        const ProgramResult one = run(args, "1");
        ASSERT_EQ(one.status, 0) << one.err;
        if (!json) {
            for (const char* section : {"direct dependencies (", "tangential twins (", "tangential ripple ("}) {
                EXPECT_NE(one.out.find(section), std::string::npos) << section << "\n" << one.out;
            }
        }
        for (const std::string workers : {"2", "5", "8"}) {
            const ProgramResult many = run(args, workers);
            EXPECT_EQ(many.out, one.out) << workers;
            EXPECT_EQ(timeless(many.err), timeless(one.err)) << workers;
            EXPECT_EQ(many.status, 0);
        }
    }
}

// The verb streams the corpus and keeps only small bodies; the sequential
// load holds every body in memory, and so does the analysis's fallback. Both
// roads must give one report.
TEST_F(PraskWideRun, StreamedRoadAndWholeLoadGiveTheSameReport) {
    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"prask", "loadTarget", "."};
        if (json) args.push_back("--json");
        wholeLoadLikeStreamed(tree_.str(), args, {"8"});
    }
}

// Files larger than the streamed road keeps are read again for the seed, its
// dependencies, twins and the second hop: the report stays the whole load's.
TEST_F(PraskWideRun, StreamedRoadReadsLargeFilesAgainAlike) {
    std::mt19937 random(7);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree_.path())) {
        if (!entry.is_regular_file()) continue;
        std::string pad;
        while (pad.size() < 1500) pad += "// padding " + std::to_string(random() % 1000) + " of the record\n";
        std::ofstream(entry.path(), std::ios::app) << pad;
    }
    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"prask", "loadTarget", "."};
        if (json) args.push_back("--json");
        const ProgramResult whole = wholeLoadLikeStreamed(tree_.str(), args, {"1", "8"});
        if (!json) {
            for (const char* section : {"direct dependencies (", "tangential twins (", "tangential ripple ("}) {
                EXPECT_NE(whole.out.find(section), std::string::npos) << section << "\n" << whole.out;
            }
        }
    }
}

// A source file with the symbol larger than the slice a loading worker
// classes its files in takes a buffer of its own: its hits in code, in
// comments and in strings are told apart as the whole load tells them, past
// the slice's end too.
TEST(PraskLargeFileRun, StreamedRoadClassesALargeSourceFileAlike) {
    TempDir tree;
    tree.write("store/load.go", "package store\n\nfunc loadTarget(path string) int {\n\treturn 1\n}\n");
    std::string big = "package store\n\n/* a block comment that opens before the slice's end\n";
    while (big.size() < 520 * 1024) big += "   loadTarget named " + std::to_string(big.size()) + " times in a comment\n";
    big += "*/\n";
    while (big.size() < 700 * 1024) {
        big += "var filler" + std::to_string(big.size()) + " = \"loadTarget in a string\" // loadTarget noted\n";
    }
    big += "func bigCaller() int {\n\treturn loadTarget(\"big\")\n}\n";
    tree.write("store/big.go", big);
    for (const bool json : {false, true}) {
        std::vector<std::string> args = {"prask", "loadTarget", "."};
        if (json) args.push_back("--json");
        const ProgramResult whole = wholeLoadLikeStreamed(tree.str(), args, {"1", "8"});
        if (!json) {
            EXPECT_NE(whole.out.find("store/big.go:"), std::string::npos) << whole.out;
        }
        EXPECT_NE(whole.out.find("bigCaller"), std::string::npos) << whole.out;
    }
}

// A call chain: startApp calls runMain, which calls the seed, which calls helperValue.
class PraskChainRun : public testing::Test {
protected:
    PraskChainRun() {
        tree_.mkdir(".zode");
        tree_.write("config.go", "package main\n\nfunc helperValue() int {\n\treturn 42\n}\n\n"
                                 "func parseConfig() int {\n\treturn helperValue()\n}\n");
        tree_.write("main.go", "package main\n\nfunc runMain() int {\n\treturn parseConfig()\n}\n");
        tree_.write("app.go", "package main\n\nfunc startApp() int {\n\treturn runMain()\n}\n");
    }

    TempDir tree_;
};

TEST_F(PraskChainRun, DependenciesAndRipple) {
    const ProgramResult text = runPrask({"prask", "parseConfig", "."}, {.cwd = tree_.str()});
    EXPECT_EQ(text.out,
              "prask parseConfig  [function]\n"
              "seed:\n"
              "  config.go:7\n"
              "direct dependents (1 of 1):\n"
              "  main.go:4  in runMain  [use]\n"
              "direct dependencies (1):\n"
              "  helperValue  config.go:3\n"
              "tangential ripple (1 of 1):\n"
              "  app.go  via runMain (hops=2)\n");
    EXPECT_EQ(timeless(text.err), summaryLine("parseConfig", "function",
                                              "3 files (2 with symbol) \xC2\xB7 1 dep / 1 deps / 0 twins / "
                                              "1 ripple / 0 comments \xC2\xB7 0 omitted"));
    EXPECT_EQ(text.status, 0);

    const ProgramResult json = runPrask({"prask", "--json", "parseConfig", "."}, {.cwd = tree_.str()});
    EXPECT_EQ(json.out,
              R"({"seed":{"symbol":"parseConfig","kind":"function","def":[{"path":"config.go","line":7,)"
              R"("generated":false}]},"direct":{"dependents":[{"path":"main.go","line":4,"in":"runMain","use":"use",)"
              R"("generated":false}],"dependencies":[{"symbol":"helperValue","path":"config.go","line":3}]},)"
              R"("tangential":{"twins":[],"ripple":[{"path":"app.go","via":"runMain","hops":2}]},"comments":[],)"
              R"("stats":{"files":3,"with_symbol":2,"dependents":1,"dependencies":1,"twins":0,"ripple":1,)"
              R"("comments":0,"omitted":0,"short_name":false},"notes":[]})"
              "\n");
    EXPECT_EQ(json.status, 0);
}

// A generated caller and a notes file join the chain. The generated file's
// use and its string mention rank after the authored use although the file
// comes first in path order; its unit still feeds the ripple names (nothing
// calls it), and both files' mentions are comments, in document order.
TEST_F(PraskChainRun, GeneratedCallerRanksLast) {
    tree_.write("api.pb.go", "// Code generated by protoc-gen-go. DO NOT EDIT.\n// source: api.proto\n\n"
                             "package main\n\n// bindConfig wraps parseConfig for the service.\nfunc bindConfig() int {\n"
                             "\treturn parseConfig()\n}\n\nvar configMethod = \"parseConfig\"\n");
    tree_.write("NOTES.md", "# Notes\n\nparseConfig reads config.go; the generated api.pb.go calls it.\n");

    const ProgramResult text = runPrask({"prask", "parseConfig", "."}, {.cwd = tree_.str()});
    EXPECT_EQ(text.out,
              "prask parseConfig  [function]\n"
              "seed:\n"
              "  config.go:7\n"
              "direct dependents (3 of 3):\n"
              "  main.go:4  in runMain  [use]\n"
              "  api.pb.go:8  in bindConfig  [use gen]\n"
              "  api.pb.go:11  [str gen]\n"
              "direct dependencies (1):\n"
              "  helperValue  config.go:3\n"
              "comments (2 of 2):\n"
              "  NOTES.md:3  parseConfig reads config.go; the generated api.pb.go calls it.\n"
              "  api.pb.go:6  // bindConfig wraps parseConfig for the service.\n"
              "tangential ripple (1 of 1):\n"
              "  app.go  via runMain (hops=2)\n");
    EXPECT_EQ(timeless(text.err), summaryLine("parseConfig", "function",
                                              "5 files (4 with symbol) \xC2\xB7 3 dep / 1 deps / 0 twins / "
                                              "1 ripple / 2 comments \xC2\xB7 0 omitted"));
    EXPECT_EQ(text.status, 0);

    const ProgramResult json = runPrask({"prask", "--json", "parseConfig", "."}, {.cwd = tree_.str()});
    EXPECT_EQ(json.out,
              R"({"seed":{"symbol":"parseConfig","kind":"function","def":[{"path":"config.go","line":7,)"
              R"("generated":false}]},"direct":{"dependents":[{"path":"main.go","line":4,"in":"runMain","use":"use",)"
              R"("generated":false},{"path":"api.pb.go","line":8,"in":"bindConfig","use":"use","generated":true},)"
              R"({"path":"api.pb.go","line":11,"in":"","use":"str","generated":true}],)"
              R"("dependencies":[{"symbol":"helperValue","path":"config.go","line":3}]},)"
              R"("tangential":{"twins":[],"ripple":[{"path":"app.go","via":"runMain","hops":2}]},)"
              R"("comments":[{"path":"NOTES.md","line":3,"text":"parseConfig reads config.go; the generated )"
              R"(api.pb.go calls it."},{"path":"api.pb.go","line":6,"text":"// bindConfig wraps parseConfig for )"
              R"(the service."}],"stats":{"files":5,"with_symbol":4,"dependents":3,"dependencies":1,"twins":0,)"
              R"("ripple":1,"comments":2,"omitted":0,"short_name":false},"notes":[]})"
              "\n");
    EXPECT_EQ(timeless(json.err),
              R"({"verb":"prask","symbol":"parseConfig","kind":"function","files":5,"files_with_symbol":4,)"
              R"("dependents":3,"dependencies":1,"twins":0,"ripple":1,"comments":2,"omitted":0,"load_ms":T,)"
              R"("compute_ms":T})"
              "\n");
    EXPECT_EQ(json.status, 0);
}

}  // namespace
}  // namespace prask::test

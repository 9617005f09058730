// The charter: its grammar (in process), its discovery and error report (the
// probe, which runs the real front end).
#include "corpus/charter.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ProgramResult;
using test::runProbe;
using test::TempDir;
using List = std::vector<std::string>;

TEST(CharterGrammar, AcceptedTexts) {
    struct Case {
        std::string text;
        List roots, skip, types;
    };
    const Case cases[] = {
        {"", {}, {}, {}},
        {"# only a comment", {}, {}, {}},
        {"roots = \"src\"", {"src"}, {}, {}},
        // Two entries on one line; commas are separators and may repeat.
        {"roots = \"src\", skip = [\"gen\",, \"out\" ,]", {"src"}, {"gen", "out"}, {}},
        {"roots=[\n  \"a\" # first\n  \"b\"\n]\ntypes = []\n", {"a", "b"}, {}, {}},
        // Comments may stand between a key, its '=' and its value.
        {"skip # why\n = # still\n \"x\"", {}, {"x"}, {}},
        // Escapes take the next byte literally; TAB, CR and high bytes stay.
        {"roots = \"a\\\"b\" skip = \"c\\\\d\" types = [\"t\tx\xC3\xA9\r\"]", {"a\"b"}, {"c\\d"}, {"t\tx\xC3\xA9\r"}},
    };
    for (const Case& c : cases) {
        auto parsed = parseCharter("p", "", c.text);
        ASSERT_TRUE(parsed) << c.text << " -> " << errorName(parsed.error().code);
        EXPECT_EQ(parsed->roots, c.roots) << c.text;
        EXPECT_EQ(parsed->skip, c.skip) << c.text;
        EXPECT_EQ(parsed->types, c.types) << c.text;
    }
}

TEST(CharterGrammar, ErrorsWithLineAndKey) {
    struct Case {
        std::string text;
        Error code;
        uint64_t line;
        std::string key;
    };
    const Case cases[] = {
        {"root = [\"src\"]", Error::UnknownKey, 1, "root"},
        {"\n\nRoots\n=\"x\"", Error::UnknownKey, 4, "Roots"},  // the line of the '='
        {"roots = []\nroots = [\"a\"]", Error::DuplicateKey, 2, "roots"},
        {"roots.extra = \"a\"", Error::ExpectedEquals, 1, "roots"},
        {"roots\n\n", Error::ExpectedEquals, 1, "roots"},  // nothing after the key: the key's line
        {"roots = []\nskip = []\n# types\nbad\n", Error::ExpectedEquals, 4, "bad"},
        {"roots = []\nbad", Error::ExpectedEquals, 2, "bad"},
        {"[paths]\nroots = \"a\"", Error::ExpectedValue, 1, ""},
        {"roots = src", Error::ExpectedValue, 1, "roots"},
        {"roots =", Error::ExpectedValue, 1, "roots"},
        // A list that runs off the end: its last line, never one past the end.
        {"skip = [\"a\"\n\"b\"\n", Error::ExpectedValue, 2, "skip"},
        {"skip = [\"a\"\n\"b\"", Error::ExpectedValue, 2, "skip"},
        {"skip = [\n", Error::ExpectedValue, 1, "skip"},
        {"skip = \"ab\ncd\"", Error::UnterminatedString, 1, "skip"},
        {"skip = \"ab", Error::UnterminatedString, 1, "skip"},
        {"skip = \"ab\\", Error::UnterminatedString, 1, "skip"},
        {"types = [\"a\\n\"]", Error::BadEscape, 1, "types"},
        {"types = \"\"", Error::EmptyValue, 1, "types"},
        {"x-y_z = 1", Error::UnknownKey, 1, "x-y_z"},
    };
    for (const Case& c : cases) {
        auto parsed = parseCharter("p", "", c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_EQ(parsed.error().code, c.code) << c.text << ": " << errorName(parsed.error().code);
        EXPECT_EQ(parsed.error().line, c.line) << c.text;
        EXPECT_EQ(parsed.error().key, c.key) << c.text;
    }
}

TEST(CharterGrammar, ListHoldsAtMost1024Strings) {
    std::string text = "skip = [\n";
    for (int i = 0; i < 1024; ++i) text += "\"n" + std::to_string(i) + "\"\n";
    std::string full = text + "]";
    auto parsed = parseCharter("p", "", full);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->skip.size(), 1024u);
    auto tooMany = parseCharter("p", "", text + "\"extra\"]");
    ASSERT_FALSE(tooMany);
    EXPECT_EQ(tooMany.error().code, Error::TooManyEntries);
    EXPECT_EQ(tooMany.error().line, 1026u);  // the line of the 1025th string
}

TEST(CharterGrammar, PrefixGoesOnEveryRootOnly) {
    auto parsed = parseCharter("../../.divazuz.avur", "../../", "roots = [\"src\" \"/opt/x\"] skip = \"gen\"");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->roots, (List{"../../src", "../..//opt/x"}));
    EXPECT_EQ(parsed->skip, List{"gen"});
    EXPECT_EQ(parsed->path, "../../.divazuz.avur");
    EXPECT_EQ(parsed->base_prefix, "../../");
}

TEST(CharterHint, NearMissesSuggestOneKey) {
    const std::pair<std::string, std::string> cases[] = {
        {"root", "roots"}, {"rots", "roots"}, {"rotos", "roots"}, {"Roots", "roots"}, {"skp", "skip"},
        {"skips", "skip"}, {"sikp", "skip"},  {"type", "types"},  {"typs", "types"},  {"typ", ""},
        {"foo", ""},       {"", ""},          {"rootss", "roots"}, {"rootsxx", ""},   {"roots", "roots"},
    };
    for (const auto& [typed, expected] : cases) EXPECT_EQ(suggestCharterKey(typed), expected) << typed;
}

Error readError(const std::filesystem::path& path) {
    Result<std::string> read = readCharterFile(path.c_str());
    return read ? Error::None : read.error();
}

TEST(CharterFile, SizeLimitAndKinds) {
    TempDir dir;
    std::string fits = "# " + std::string(kCharterSizeLimit - 4, 'x') + "\n";
    ASSERT_EQ(fits.size(), kCharterSizeLimit - 1);
    dir.write("fits", fits);
    dir.write("big", fits + "x");
    Result<std::string> read = readCharterFile((dir.path() / "fits").c_str());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, fits);
    EXPECT_EQ(readError(dir.path() / "big"), Error::Oversized);
    EXPECT_EQ(readError(dir.path() / "none"), Error::FileNotFound);
    EXPECT_NE(readError(dir.path()), Error::None);
    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    EXPECT_NE(readError(dir.path() / "fifo"), Error::None);
}

// --- discovery and reporting, through the probe's "roots" ---

const std::string kNote = "prask: note: --no-config ignores it for this run\n";

ProgramResult roots(const std::string& cwd, std::vector<std::string> env = {}, std::vector<std::string> extra = {}) {
    std::vector<std::string> args{"corpus", "roots"};
    args.insert(args.end(), extra.begin(), extra.end());
    return runProbe(args, {.env = std::move(env), .cwd = cwd});
}

TEST(CharterRun, FoundUpwardWithPrefixButNotAboveTheRepository) {
    TempDir tree;
    tree.write("repo/.divazuz.avur", "roots = [\"src\" \"lib\"]\n");
    tree.mkdir("repo/.git");
    tree.mkdir("repo/a/b");
    EXPECT_EQ(roots((tree.path() / "repo/a/b").string()).out, "../../src\n../../lib\n");
    EXPECT_EQ(roots((tree.path() / "repo").string()).out, "src\nlib\n");  // the file is tried before .git

    tree.write(".divazuz.avur", "roots = \"above\"\n");
    tree.mkdir("inner/.git");
    ProgramResult inner = roots((tree.path() / "inner").string());
    EXPECT_EQ(inner.out, ".\n");  // the project root: ".git" is here
    EXPECT_EQ(inner.status, 0);
}

TEST(CharterRun, OversizedCharterIsPassedOverAndTheSearchGoesOn) {
    TempDir tree;
    tree.write(".divazuz.avur", "roots = \"up\"");
    tree.write("a/.divazuz.avur", "roots = \"near\"" + std::string(kCharterSizeLimit, ' '));
    ProgramResult r = roots((tree.path() / "a").string());
    EXPECT_EQ(r.out, "../up\n");
}

TEST(CharterRun, NamedCharterAndEmptyRoots) {
    TempDir tree;
    tree.write("c1", "roots = [\"x\" \"y\"]");
    tree.write("c2", "roots = []");
    tree.write(".divazuz.avur", "roots = \"local\"");
    tree.mkdir(".git");
    std::string cwd = tree.str();
    EXPECT_EQ(roots(cwd, {"ZODE_CHARTER=c1"}).out, "x\ny\n");
    EXPECT_EQ(roots(cwd, {"ZODE_CHARTER=c2"}).out, ".\n");  // an empty list is no roots
}

// A file ZODE_CHARTER names that cannot be read means no charter, not even
// the nearest .divazuz.avur, and one note that names it and says why; the
// run goes on with status 0.
TEST(CharterRun, UnreadableNamedCharterIsNoted) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write(".divazuz.avur", "roots = \"local\"");
    tree.write("local/a.c", "int named_charter;\n");
    tree.write("other/b.c", "int named_charter;\n");
    tree.mkdir("folder");
    ASSERT_EQ(::mkfifo((tree.path() / "fifo").c_str(), 0600), 0);
    tree.write("big", std::string(kCharterSizeLimit, '#'));
    const std::string cwd = tree.str();
    const std::pair<std::string, std::string> cases[] = {
        {"missing", "No such file or directory (os error 2)"},
        {"", "No such file or directory (os error 2)"},
        {"folder", "Is a directory (os error 21)"},
        {"fifo", "not a regular file"},
        {"big", "65536 bytes or more"},
        {"local/a.c/x", "Not a directory (os error 20)"},
    };
    for (const auto& [named, reason] : cases) {
        const std::string note =
            "prask: note: ZODE_CHARTER names '" + named + "': " + reason + "; the run has no charter\n";
        ProgramResult r = roots(cwd, {"ZODE_CHARTER=" + named});
        EXPECT_EQ(r.out, ".\n") << named;
        EXPECT_EQ(r.err, note) << named;
        EXPECT_EQ(r.status, 0) << named;
        // The verb reads the whole project root, once noted; named roots the
        // same (a root with no folder below it never asks the skip list).
        for (const List& roots : {List{}, List{"other"}, List{"local", "other"}}) {
            List args = {"named_charter", "--json"};
            args.insert(args.end(), roots.begin(), roots.end());
            r = test::runPrask(args, {.env = {"ZODE_CHARTER=" + named}, .cwd = cwd});
            const std::string found = roots.size() == 1 ? "\"with_symbol\":1" : "\"with_symbol\":2";
            EXPECT_NE(r.out.find(found), std::string::npos) << named << r.out;
            EXPECT_TRUE(r.err.starts_with(note)) << named << r.err;
            EXPECT_EQ(r.err.find("ZODE_CHARTER", note.size()), std::string::npos) << r.err;
            EXPECT_EQ(r.status, 0) << named;
        }
    }
    // The setting's text is written as every text from outside is: quoted
    // when it holds a control byte or bytes that are not UTF-8.
    for (const auto& [named, shown] : {std::pair<std::string, std::string>{"no\xFFpe", "\"no\\377pe\""},
                                       {"a\x1B[2Jb", "\"a\\033[2Jb\""},
                                       {"\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"}}) {
        EXPECT_EQ(roots(cwd, {"ZODE_CHARTER=" + named}).err,
                  "prask: note: ZODE_CHARTER names '" + shown +
                      "': No such file or directory (os error 2); the run has no charter\n");
    }
    // Switched off, the named file is not looked at.
    EXPECT_EQ(roots(cwd, {"ZODE_CHARTER=missing"}, {"--no-config"}).err, "");
    EXPECT_EQ(roots(cwd, {"ZODE_CHARTER=missing", "ZODE_NO_CONFIG=1"}).err, "");
}

TEST(CharterRun, ParseErrorReportsAndEndsWithStatus2) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write(".divazuz.avur", "# corpus\nroot = [\"src\"]\n");
    ProgramResult r = roots(tree.str());
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "prask: .divazuz.avur:2: unknown key (the charter declares roots, skip, types)\n"
              "prask: try `roots = [...]` \xE2\x80\x94 `root` is not a charter key\n" +
                  kNote);
    EXPECT_EQ(r.status, 2);

    tree.write(".divazuz.avur", "typ = \"c\"");
    r = roots(tree.str());
    EXPECT_EQ(r.err, "prask: .divazuz.avur:1: unknown key (the charter declares roots, skip, types)\n" + kNote);

    tree.write("named", "skip = \"a\\n\"");
    r = roots(tree.str(), {"ZODE_CHARTER=named"});
    EXPECT_EQ(r.err, "prask: named:1: unsupported escape (only \\\" and \\\\ are recognized)\n" + kNote);
    EXPECT_EQ(r.status, 2);
}

TEST(CharterRun, SwitchedOffHidesEvenABrokenCharter) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write(".divazuz.avur", "roots = \"");
    for (const auto& [env, args] : std::vector<std::pair<List, List>>{
             {{}, {"--no-config"}}, {{"ZODE_NO_CONFIG=1"}, {}}, {{"ZODE_NO_CONFIG=yes"}, {}}}) {
        ProgramResult r = roots(tree.str(), env, args);
        EXPECT_EQ(r.out, ".\n");
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
    for (const char* off : {"ZODE_NO_CONFIG=0", "ZODE_NO_CONFIG=no", "ZODE_NO_CONFIG=FALSE", "ZODE_NO_CONFIG="}) {
        ProgramResult r = roots(tree.str(), {off});
        EXPECT_EQ(r.err, "prask: .divazuz.avur:1: unterminated string\n" + kNote) << off;
        EXPECT_EQ(r.status, 2) << off;
    }
}

// The verb reads the charter before any walk, so a broken one ends every run
// of it, whatever its roots. Elsewhere, whichever walk first asks the skip
// list for a directory name meets it there: the run ends with the charter's
// messages and status 2, and nothing on standard output, whether the parallel
// or the sequential load, the change count or a store walk met it. A walk
// that meets no directory never reads the charter.
TEST(CharterRun, ABrokenCharterEndsEveryWalkAtItsFirstDirectory) {
    TempDir tree;
    tree.mkdir(".git");
    tree.write(".divazuz.avur", "skip = [\"a\"");
    tree.write("flat/a.c", "int flat;\n");
    tree.write("deep/sub/a.c", "int deep;\n");
    const std::string message = "prask: .divazuz.avur:1: expected a string or a list of strings\n" + kNote;
    struct Case {
        List args;
        List env;
        bool probe;
    };
    const Case cases[] = {
        {{"deep_symbol"}, {}, false},
        {{"deep_symbol", "deep"}, {}, false},
        {{"deep_symbol", "deep"}, {"ZODE_NO_PARALLEL_LOAD=1"}, false},
        {{"deep_symbol", "flat", "deep"}, {}, false},
        {{"deep_symbol", "flat"}, {}, false},
        {{"deep_symbol", "flat"}, {"ZODE_ROOTS=deep"}, false},
        {{"deep_symbol"}, {"ZODE_ROOTS=flat"}, false},
        {{"corpus", "load", "deep"}, {}, true},
        {{"corpus", "changed", "deep"}, {}, true},
        {{"corpus", "skipped", "anything"}, {}, true},
        {{"store", "walk", "deep"}, {}, true},
        {{"store", "walk", "--reconcile", "deep"}, {}, true},
        {{"store", "scope", "deep"}, {}, true},
        {{"grep", "deep", "deep"}, {}, true},
    };
    for (const Case& c : cases) {
        const ProgramResult r = c.probe ? runProbe(c.args, {.env = c.env, .cwd = tree.str()})
                                        : test::runPrask(c.args, {.env = c.env, .cwd = tree.str()});
        EXPECT_EQ(r.out, "") << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.err, message) << ::testing::PrintToString(c.args);
        EXPECT_EQ(r.status, 2) << ::testing::PrintToString(c.args);
    }
    for (const List& args : {List{"corpus", "load", "flat"}, List{"corpus", "changed", "flat"},
                             List{"store", "walk", "flat"}}) {
        const ProgramResult r = runProbe(args, {.cwd = tree.str()});
        EXPECT_EQ(r.err, "") << ::testing::PrintToString(args);
        EXPECT_EQ(r.status, 0) << ::testing::PrintToString(args);
    }
}

}  // namespace
}  // namespace prask

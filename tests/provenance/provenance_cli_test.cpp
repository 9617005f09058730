// The provenance verb end to end: the real binary on fixture trees whose
// shelves the test writer built.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>

#include "provenance/shelf_file.h"
#include "provenance/signet.h"
#include "support/codex_shelf_writer.h"
#include "support/descriptor_limit.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

constexpr int64_t kFuture = INT64_MAX;  // no file changed since
const std::string kUsage = "usage: prask provenance TEXT [--min-phrase N] [-C N] [--json]\n";

// A tree with a state directory and a shelf of the given files.
class ShelfTree {
public:
    explicit ShelfTree(const std::vector<ShelfFile>& files, ShelfOptions options = {.build_time_ns = kFuture}) {
        dir_.mkdir(".zode");
        for (const ShelfFile& file : files) dir_.write(file.path, file.bytes);
        dir_.write(".zode/codex.shelf", writeShelf(files, options));
    }

    ProgramResult run(std::vector<std::string> args, std::string subdir = "", std::vector<std::string> env = {}) const {
        args.insert(args.begin(), "provenance");
        return runPrask(args, {.env = std::move(env), .cwd = (dir_.path() / subdir).string()});
    }

    const TempDir& dir() const { return dir_; }

private:
    TempDir dir_;
};

// The summary with its timing replaced by T.
std::string timeless(const std::string& err) {
    return std::regex_replace(err, std::regex("(load\\+parse |\"load_parse_ms\":)[0-9]+"), "$1T");
}

std::string summary(int located, int drifted, int skipped, int min_phrase, int files) {
    return "provenance: " + std::to_string(located) + " phrase(s) located \xC2\xB7 " + std::to_string(drifted) +
           " drifted \xC2\xB7 " + std::to_string(skipped) + " skipped (escape/<" + std::to_string(min_phrase) +
           "B) \xC2\xB7 " + std::to_string(files) + " files in shelf \xC2\xB7 load+parse T ms\n";
}

const std::vector<ShelfFile> kFiles = {
    {"src/main.c", "#include <stdio.h>\n\nint main(void) {\n    return compute_answer(42);\n}\n"},
    {"src/util.c", "static int compute_answer(int x) {\n    return x * 2;\n}\n"},
};

TEST(ProvenanceRun, VerifiedRowsWithContext) {
    ShelfTree tree(kFiles);
    ProgramResult r = tree.run({"\x01\x02    return compute_answer(42);\nZZ"});
    EXPECT_EQ(r.out,
              "src/main.c:4\n"
              "    \n    int main(void) {\n        return compute_answer(42);\n    }\n");
    EXPECT_EQ(timeless(r.err), summary(1, 0, 4, 12, 2));
    EXPECT_EQ(r.status, 0);

    // -C 0 gives the lines the phrase touches; a first operand -x is TEXT.
    r = tree.run({"-C", "0", "static int compute_answer(int x) {\n "});
    EXPECT_EQ(r.out, "src/util.c:1\n    static int compute_answer(int x) {\n        return x * 2;\n");
    r = tree.run({"-x", "--min-phrase", "0", "--json"});
    EXPECT_EQ(r.out, "{\"text\":\"x\",\"occurrences\":2,\"source\":\"src/util.c\",\"verified\":true,\"line\":1}\n");
    EXPECT_EQ(timeless(r.err),
              "{\"verb\":\"provenance\",\"located\":1,\"drifted\":0,\"skipped\":1,\"min_phrase\":0,\"shelf_files\":2,"
              "\"load_parse_ms\":T}\n");
    // The summary follows ZODE_TRACE_FORMAT when it is set.
    r = tree.run({"-x", "--json"}, "", {"ZODE_TRACE_FORMAT=text"});
    EXPECT_EQ(timeless(r.err), summary(0, 0, 2, 12, 2));
    r = tree.run({"-x"}, "", {"ZODE_TRACE_FORMAT=json"});
    EXPECT_EQ(timeless(r.err),
              "{\"verb\":\"provenance\",\"located\":0,\"drifted\":0,\"skipped\":2,\"min_phrase\":12,\"shelf_files\":2,"
              "\"load_parse_ms\":T}\n");
}

// Run from a folder below the project root, the shelf's paths still open.
TEST(ProvenanceRun, FromASubfolder) {
    ShelfTree tree(kFiles);
    ProgramResult r = tree.run({"-C", "0", "return compute_answer"}, "src");
    EXPECT_EQ(r.out, "../src/main.c:4\n        return compute_answer(42);\n");
    EXPECT_EQ(timeless(r.err), summary(1, 0, 0, 12, 2));
}

TEST(ProvenanceRun, DriftRows) {
    ShelfTree tree({{"a.txt", "the quick brown fox jumps\n"},
                    {"b.txt", "over the lazy dog\tand \"quotes\" \\ here\n"},
                    {"gone.txt", "a sentence that will vanish\n"}});
    tree.dir().write("a.txt", "the slow brown fox\n");
    std::filesystem::remove(tree.dir().path() / "gone.txt");
    const std::string text = "the quick brown fox jumps|a sentence that will vanish|lazy dog\tand \"quotes\" \\ here\n";
    ProgramResult r = tree.run({text, "-C", "0"});
    EXPECT_EQ(r.out,
              "(drift) a.txt  \"the quick brown fox jumps\"\n"
              "(drift) gone.txt  \"a sentence that will vanish\"\n"
              "b.txt:1\n    over the lazy dog\tand \"quotes\" \\ here\n    \n");
    // The shelf's file that is gone counts as changed.
    EXPECT_EQ(timeless(r.err),
              "provenance: 1 file(s) changed since the shelf was built \xE2\x80\x94 `kinset index --shelf` refreshes\n" +
                  summary(1, 2, 2, 12, 3));
    EXPECT_EQ(r.status, 0);

    r = tree.run({"--json", text});
    EXPECT_EQ(r.out,
              "{\"text\":\"the quick brown fox jumps\",\"occurrences\":1,\"source\":\"a.txt\",\"verified\":false,"
              "\"line\":null}\n"
              "{\"text\":\"a sentence that will vanish\",\"occurrences\":1,\"source\":\"gone.txt\",\"verified\":false,"
              "\"line\":null}\n"
              "{\"text\":\"lazy dog\\tand \\\"quotes\\\" \\\\ here\\n\",\"occurrences\":1,\"source\":\"b.txt\","
              "\"verified\":true,\"line\":1}\n");
}

// Without sampled rows a phrase cannot be placed: a row without a source.
// Invalid UTF-8 is repaired in JSON only.
TEST(ProvenanceRun, PhrasesWithoutASource) {
    ShelfTree tree({{"a.txt", "bytes \xE2\x82 and \x01 more\n"}},
                   {.build_time_ns = kFuture, .marks = false});
    ProgramResult r = tree.run({"bytes \xE2\x82 and \x01 more"});
    EXPECT_EQ(r.out, "(drift) (not in corpus)  \"bytes \xE2\x82 and \\u0001 more\"\n");
    EXPECT_EQ(timeless(r.err), summary(0, 1, 0, 12, 1));
    r = tree.run({"bytes \xE2\x82 and \x01 more", "--json"});
    EXPECT_EQ(r.out,
              "{\"text\":\"bytes \xEF\xBF\xBD\xEF\xBF\xBD and \\u0001 more\",\"occurrences\":1,\"source\":null,"
              "\"verified\":false,\"line\":null}\n");
}

// The shelf text runs files together: an occurrence across the seam of two
// files is never the one a phrase is attributed to.
TEST(ProvenanceRun, OccurrencesAcrossFilesAreNotAttributed) {
    // "abcdef" spans x.txt and y.txt and, whole, lies in z.txt; the spanning
    // occurrence comes first in row order ("abcdefb" < "abcdefz").
    ShelfTree tree({{"x.txt", "++abc"}, {"y.txt", "defb+"}, {"z.txt", "=abcdefz="}});
    ProgramResult r = tree.run({"abcdef", "--min-phrase", "6", "-C", "0"});
    EXPECT_EQ(r.out, "z.txt:1\n    =abcdefz=\n");
    EXPECT_EQ(timeless(r.err), summary(1, 0, 0, 6, 3));
    // Only across the seam: the phrase is cut there, and each piece is a
    // phrase of its own, skipped when it is short.
    r = tree.run({"+abcdefb+", "--min-phrase", "6"});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(timeless(r.err), summary(0, 0, 2, 6, 3));
    r = tree.run({"+abcdefb+", "--min-phrase", "5", "-C", "0"});
    EXPECT_EQ(r.out, "y.txt:1\n    defb+\n");
    EXPECT_EQ(timeless(r.err), summary(1, 0, 1, 5, 3));
    r = tree.run({"+abcdefb+", "--min-phrase", "4", "--json"});
    EXPECT_EQ(r.out,
              "{\"text\":\"+abc\",\"occurrences\":1,\"source\":\"x.txt\",\"verified\":true,\"line\":1}\n"
              "{\"text\":\"defb+\",\"occurrences\":1,\"source\":\"y.txt\",\"verified\":true,\"line\":1}\n");
}

// Whole files pasted with text around them: each file's text is attributed to
// that file and verified, although the line feed before a file also ends the
// file before it in the shelf text, so that the longest phrase reaches back
// across the seam.
TEST(ProvenanceRun, WholePastedFilesAreAttributedToTheirFiles) {
    const std::vector<ShelfFile> files = {
        {"src/alpha.c", "int alpha(void) {\n    return 1;\n}\n"},
        {"src/beta.c", "static int beta = 2;\nint get_beta(void) { return beta; }\n"},
        {"src/gamma.c", "// gamma\nvoid gamma(int g) {\n    (void)g;\n}\n"},
    };
    ShelfTree tree(files);
    const std::string text = "Here is the code I found:\n" + files[0].bytes + "and this one:\n" + files[1].bytes +
                             files[2].bytes + "Thanks!";
    ProgramResult r = tree.run({text, "--json"});
    EXPECT_EQ(r.out,
              "{\"text\":\"int alpha(void) {\\n    return 1;\\n}\\n\",\"occurrences\":1,\"source\":\"src/alpha.c\","
              "\"verified\":true,\"line\":1}\n"
              "{\"text\":\"static int beta = 2;\\nint get_beta(void) { return beta; }\\n\",\"occurrences\":1,"
              "\"source\":\"src/beta.c\",\"verified\":true,\"line\":1}\n"
              "{\"text\":\"// gamma\\nvoid gamma(int g) {\\n    (void)g;\\n}\\n\",\"occurrences\":1,"
              "\"source\":\"src/gamma.c\",\"verified\":true,\"line\":1}\n");
    EXPECT_EQ(r.status, 0);
    r = tree.run({text});
    EXPECT_EQ(timeless(r.err), summary(3, 0, 43, 12, 3));
}

TEST(ProvenanceRun, AFifoInPlaceOfAFileIsDrift) {
    ShelfTree tree(std::vector<ShelfFile>{{"pipe.txt", "a line that becomes a pipe\n"}});
    std::filesystem::remove(tree.dir().path() / "pipe.txt");
    ASSERT_EQ(::mkfifo((tree.dir().path() / "pipe.txt").c_str(), 0600), 0);
    ProgramResult r = tree.run({"a line that becomes a pipe"});
    EXPECT_EQ(r.out, "(drift) pipe.txt  \"a line that becomes a pipe\"\n");
    EXPECT_EQ(r.status, 0);
}

TEST(ProvenanceRun, StalenessNote) {
    ShelfTree tree(kFiles, {.build_time_ns = 0});
    tree.dir().write("src/new.c", "n");
    tree.dir().write("src/.hidden.c", "h");
    ProgramResult r = tree.run({"compute_answer"});
    EXPECT_EQ(timeless(r.err),
              "provenance: 3 file(s) changed since the shelf was built \xE2\x80\x94 `kinset index --shelf` refreshes\n" +
                  summary(1, 0, 0, 12, 2));
    // Roots spelled with "./" and overlapping count each file once.
    r = tree.run({"compute_answer"}, "", {"ZODE_ROOTS=./src src/ ."});
    EXPECT_EQ(timeless(r.err),
              "provenance: 3 file(s) changed since the shelf was built \xE2\x80\x94 `kinset index --shelf` refreshes\n" +
                  summary(1, 0, 0, 12, 2));
    r = tree.run({"compute_answer"}, "", {"ZODE_ROOTS=./src/"});
    EXPECT_NE(r.err.find("provenance: 3 file(s) changed"), std::string::npos) << r.err;
}

// A file of the shelf that is gone changed too, though no walk meets it.
TEST(ProvenanceRun, GoneShelfFilesCountAsChanged) {
    ShelfTree tree(kFiles);
    std::filesystem::remove(tree.dir().path() / "src/util.c");
    ProgramResult r = tree.run({"int main(void) {"});
    EXPECT_TRUE(timeless(r.err).starts_with(
        "provenance: 1 file(s) changed since the shelf was built \xE2\x80\x94 `kinset index --shelf` refreshes\n"))
        << r.err;
    EXPECT_EQ(r.status, 0);
    // From a sub-folder, the shelf's paths are still taken from the project root.
    r = tree.run({"int main(void) {"}, "src");
    EXPECT_NE(r.err.find("provenance: 1 file(s) changed"), std::string::npos) << r.err;
}

// Shelf files gone from a folder the count lists, from an ignored, a hidden
// or a skipped folder, and from outside the roots all count, whichever roots
// the count walks and whether it runs beside the parse (roots from the
// environment or the project root) or after the rows (the charter's).
TEST(ProvenanceRun, GoneShelfFilesCountWhereverTheyLay) {
    std::vector<ShelfFile> files = kFiles;
    for (const char* path : {"src/gone.c", "build/gone.c", "build/kept.c", ".hid/gone.c", "node_modules/gone.c",
                             "lib/gone.c", "lib/kept.c", "lib/deep/gone.c"}) {
        files.push_back({path, std::string("the text of ") + path + "\n"});
    }
    ShelfTree tree(files);
    tree.dir().mkdir(".git");
    tree.dir().write(".gitignore", "build/\n");
    for (const ShelfFile& file : files) {
        if (file.path.ends_with("gone.c")) std::filesystem::remove(tree.dir().path() / file.path);
    }
    const std::string note =
        "provenance: 6 file(s) changed since the shelf was built \xE2\x80\x94 `kinset index --shelf` refreshes\n";
    struct Case {
        std::vector<std::string> env;
        std::string subdir;
        std::string charter;
        std::string before = "";  // notes before the count's
    };
    const std::string left_out =
        "prask: note: git's ignore rules leave out the root build; only the files git tracks there are read\n";
    for (const Case& c : {Case{{}, "", ""}, Case{{"ZODE_ROOTS=src"}, "", ""}, Case{{"ZODE_ROOTS=lib src ."}, "", ""},
                          Case{{"ZODE_ROOTS=build"}, "", "", left_out}, Case{{}, "src", ""},
                          Case{{}, "", "roots = \"lib\""}, Case{{}, "", "roots = [\"src\", \"lib/deep\"]"}}) {
        std::filesystem::remove(tree.dir().path() / ".divazuz.avur");
        if (!c.charter.empty()) tree.dir().write(".divazuz.avur", c.charter);
        const ProgramResult r = tree.run({"compute_answer"}, c.subdir, c.env);
        EXPECT_EQ(timeless(r.err), c.before + note + summary(1, 0, 0, 12, 10))
            << ::testing::PrintToString(c.env) << c.charter;
        EXPECT_EQ(r.status, 0);
    }
}

// The change count reads the roots the prask verb would: each one it cannot
// read is named once, after the rows and before the note; the rows do not
// depend on the roots, so the run still ends with status 0 when none opens.
TEST(ProvenanceRun, RootsTheCountCannotReadAreNamed) {
    ShelfTree tree(kFiles, {.build_time_ns = 0});
    const std::string missing = "prask: nope: No such file or directory (os error 2)\n";
    const std::string file = "prask: src/main.c: Not a directory (os error 20)\n";
    const std::string note =
        "provenance: 2 file(s) changed since the shelf was built \xE2\x80\x94 `kinset index --shelf` refreshes\n";
    struct Case {
        std::string roots;
        std::string err;
    };
    for (const Case& c : {Case{"src nope", missing + note}, Case{"nope,src/main.c", missing + file},
                          Case{"src", note}}) {
        const ProgramResult r = tree.run({"compute_answer"}, "", {"ZODE_ROOTS=" + c.roots});
        EXPECT_EQ(timeless(r.err), c.err + summary(1, 0, 0, 12, 2)) << c.roots;
        EXPECT_EQ(r.status, 0);
    }
}

// A report cut at the ceiling is followed by the hint that names
// provenance's own options; -C 0, one of them, makes the rows fit.
TEST(ProvenanceRun, HintAfterACutNamesProvenancesOptions) {
    ShelfTree tree(kFiles);
    const std::string text = "\x01\x02    return compute_answer(42);\nZZ";
    ProgramResult r = tree.run({text}, "", {"ZODE_MAX_OUTPUT_BYTES=60"});
    EXPECT_EQ(r.out, "src/main.c:4\n    \n    int main(void) {\n");
    EXPECT_EQ(timeless(r.err),
              "prask: output truncated at the hard 60-byte OOM ceiling\n"
              "prask: try -C 0 / a larger --min-phrase N to trim the rows, or raise ZODE_MAX_OUTPUT_BYTES\n" +
                  summary(1, 0, 4, 12, 2));
    EXPECT_EQ(r.status, 0);
    r = tree.run({text, "-C", "0"}, "", {"ZODE_MAX_OUTPUT_BYTES=60"});
    EXPECT_EQ(r.out, "src/main.c:4\n        return compute_answer(42);\n    }\n");
    EXPECT_EQ(timeless(r.err), summary(1, 0, 4, 12, 2));
}

// Short of file descriptors, a run never reports an intact file as drifted
// nor notes part of the tree as the whole: it gives the full answer or ends
// with the error, status 2.
TEST(ProvenanceRun, ShortOfDescriptorsTheNoteIsWholeOrTheRunFails) {
    ShelfTree tree(kFiles, {.build_time_ns = 0});
    for (int i = 0; i < 10; ++i) {
        for (int j = 0; j < 10; ++j) tree.dir().write("d" + std::to_string(i) + "/e" + std::to_string(j) + "/x.c", "x");
    }
    const ProgramResult full = tree.run({"compute_answer"});
    ASSERT_EQ(full.status, 0) << full.err;
    ASSERT_NE(full.err.find("provenance: 102 file(s) changed"), std::string::npos) << full.err;

    int whole = 0;
    for (int round = 0; round < 3; ++round) {
        for (int spare : {3, 4, 5, 6, 7, 9, 13, 21}) {
            const ProgramResult r = runWithSpareDescriptors(spare, "\"$PRASK\" provenance compute_answer",
                                                            {.cwd = tree.dir().str()});
            if (shortBeforeOrBesideTheProgram(r)) continue;
            if (r.status == 0) {
                EXPECT_EQ(r.out, full.out) << "spare " << spare;
                EXPECT_EQ(timeless(r.err), timeless(full.err)) << "spare " << spare;
                ++whole;
            } else if (r.err.find("no codex shelf") == std::string::npos) {  // too short to read the shelf
                EXPECT_EQ(r.status, 2) << "spare " << spare << ": " << r.err;
                EXPECT_TRUE(r.err.ends_with("prask: ProcessFdQuotaExceeded\n")) << "spare " << spare << ": " << r.err;
                EXPECT_EQ(r.err.find("file(s) changed"), std::string::npos) << r.err;
            }
        }
    }
    EXPECT_GT(whole, 0);
}

TEST(ProvenanceRun, CharterNotesFollowTheRowsAndItsErrorsComeFirst) {
    // The change count settles its roots after the rows are written: a
    // charter's notes keep that place.
    ShelfTree tree(kFiles);
    const ProgramResult plain = tree.run({"compute_answer"});
    ASSERT_EQ(plain.status, 0);
    ASSERT_NE(plain.out, "");
    tree.dir().write(".divazuz.avur", "roots = \"/etc\"");
    ProgramResult r = tree.run({"compute_answer"});
    EXPECT_EQ(r.out, plain.out);
    EXPECT_EQ(timeless(r.err),
              "prask: note: charter root '/etc' lies outside the charter's folder; passed over (name it on the "
              "command line or in ZODE_ROOTS)\n" +
                  summary(1, 0, 0, 12, 2));
    EXPECT_EQ(r.status, 0);
    // A charter that cannot be parsed is read before any row: its messages
    // and status 2 alone, as prask SYMBOL gives them, also without a shelf
    // and with ZODE_ROOTS naming the roots.
    const std::string note = "prask: note: --no-config ignores it for this run\n";
    const std::pair<std::string, std::string> charters[] = {
        {"[oops", "prask: .divazuz.avur:1: expected a string or a list of strings\n"},
        {"roots = []\nroots = [\"a\"]", "prask: .divazuz.avur:2: the same key is declared twice\n"},
    };
    for (const auto& [text, message] : charters) {
        tree.dir().write(".divazuz.avur", text);
        for (const std::vector<std::string>& env : {std::vector<std::string>{}, {"ZODE_ROOTS=src"}}) {
            r = tree.run({"compute_answer"}, "", env);
            EXPECT_EQ(r.out, "") << text;
            EXPECT_EQ(r.err, message + note) << text;
            EXPECT_EQ(r.status, 2) << text;
        }
        r = tree.run({"compute_answer"}, "", {"ZODE_DIR=nowhere"});
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message + note);
        EXPECT_EQ(r.status, 2);
        const ProgramResult symbol = runPrask({"compute_answer"}, {.cwd = tree.dir().str()});
        EXPECT_EQ(symbol.out, "");
        EXPECT_EQ(symbol.err, r.err);
        EXPECT_EQ(symbol.status, 2);
    }
}

TEST(ProvenanceRun, ArgumentErrors) {
    ShelfTree tree(kFiles);
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{}, kUsage},
        {{"abc", "def"}, kUsage},
        {{"--", "abc", "-x"}, kUsage},
        {{""}, "prask provenance: empty TEXT\n"},
        {{"abc", "-x"}, "prask provenance: unknown flag -x\n"},
        {{"abc", "-C"}, "-C needs a number\n"},
        {{"abc", "-C", "-1"}, "-C: bad number: -1\n"},
        {{"abc", "--min-phrase", "x"}, "--min-phrase: bad number: x\n"},
    };
    for (const auto& [args, message] : cases) {
        ProgramResult r = tree.run(args);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, message);
        EXPECT_EQ(r.status, 2);
    }
}

TEST(ProvenanceRun, MissingAndDamagedShelves) {
    TempDir dir;
    dir.mkdir(".zode");
    ProgramResult r = runPrask({"provenance", "abc"}, {.cwd = dir.str()});
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "no codex shelf at .zode/codex.shelf \xE2\x80\x94 run `kinset index --shelf` (or `zode codex build`) to "
              "build it\n");
    EXPECT_EQ(r.status, 2);

    // A directory where the shelf should be is no shelf either.
    dir.mkdir("state/codex.shelf");
    r = runPrask({"provenance", "abc"}, {.env = {"ZODE_DIR=" + dir.str() + "/state//"}, .cwd = dir.str()});
    EXPECT_EQ(r.err.substr(0, 18 + dir.str().size()), "no codex shelf at " + dir.str());
    EXPECT_EQ(r.status, 2);

    // A changed byte in the header, in the section's signet or in the
    // shelf's own: the structure holds in each, and a text that the shelf
    // holds is parsed while the signets are checked, but nothing of it shows.
    const std::string signed_shelf = writeShelf(kFiles);
    for (const size_t at : {size_t{10}, signed_shelf.size() - kSignetLength - 1, signed_shelf.size() - 1}) {
        std::string shelf = signed_shelf;
        shelf[at] ^= 1;
        dir.write(".zode/codex.shelf", shelf);
        r = runPrask({"provenance", "return compute_answer(42);"}, {.cwd = dir.str()});
        EXPECT_EQ(r.out, "") << at;
        EXPECT_EQ(r.err,
                  "corrupt codex shelf at .zode/codex.shelf \xE2\x80\x94 run `kinset index --shelf` (or `zode codex "
                  "build`) to rebuild it\n")
            << at;
        EXPECT_EQ(r.status, 2) << at;
    }

    // A shelf past the size limit is refused unread, as a damaged one.
    ASSERT_EQ(::truncate((dir.path() / ".zode/codex.shelf").c_str(), static_cast<off_t>(kShelfSizeLimit)), 0);
    r = runPrask({"provenance", "abc"}, {.cwd = dir.str()});
    EXPECT_EQ(r.err,
              "corrupt codex shelf at .zode/codex.shelf \xE2\x80\x94 run `kinset index --shelf` (or `zode codex "
              "build`) to rebuild it\n");
    EXPECT_EQ(r.status, 2);
}

// Texts made of pieces of the fixture files and random bytes: every verified
// row names a line at which the phrase's first occurrence in its file lies.
TEST(ProvenanceRun, RandomTextsVerifyAtTheirLines) {
    std::mt19937 random(20261214);
    auto randomText = [&](size_t length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) {
            const uint32_t pick = random() % 40;
            text += pick == 0 ? '\n' : static_cast<char>('a' + pick % 26);
        }
        return text;
    };
    std::vector<ShelfFile> files;
    for (int i = 0; i < 6; ++i) files.push_back({"f" + std::to_string(i) + ".txt", randomText(2000)});
    ShelfTree tree(files);

    for (int round = 0; round < 12; ++round) {
        std::string text;
        for (int piece = 0; piece < 12; ++piece) {
            const ShelfFile& file = files[random() % files.size()];
            const size_t length = 4 + random() % 40;
            text += file.bytes.substr(random() % (file.bytes.size() - length), length);
            text += randomText(random() % 4);
        }
        ProgramResult r = tree.run({text, "--json", "--min-phrase", std::to_string(4 + round % 8)});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::regex row("\\{\"text\":\"((?:[^\"\\\\]|\\\\n)*)\",\"occurrences\":[0-9]+,\"source\":\"([^\"]*)\","
                             "\"verified\":true,\"line\":([0-9]+)\\}\n");
        size_t rows = 0;
        for (std::sregex_iterator it(r.out.begin(), r.out.end(), row), end; it != end; ++it, ++rows) {
            const std::string phrase = std::regex_replace((*it)[1].str(), std::regex("\\\\n"), "\n");
            const std::string& bytes = files[std::stoul((*it)[2].str().substr(1))].bytes;
            const size_t at = bytes.find(phrase);
            ASSERT_NE(at, std::string::npos) << phrase;
            EXPECT_EQ(std::to_string(1 + std::count(bytes.begin(), bytes.begin() + at, '\n')), (*it)[3].str());
        }
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(rows)) << r.out;
        EXPECT_NE(r.err.find("\"located\":" + std::to_string(rows) + ",\"drifted\":0,"), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace prask::test

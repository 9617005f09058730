// Searches with path filters against a plain oracle: over generated trees of
// files whose class is known by their name, for generated sets of include,
// exclude and type globs, prefixes and class masks, the lines a query
// reports are those GNU grep -n finds in the files a plain filter over the
// file list keeps, in path order; the indexed query answers 1 exactly when
// there is such a line. Each query runs with the cover and the crest sieve
// on and with one of them off, before and after edits (so that re-read
// files meet the filters and the sieve), and one of each set also through
// "prask-probe store search".
#include <fnmatch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "libface/query/indexed_query.h"
#include "libface/query/query_run.h"
#include "store/query_config.h"
#include "store/state/engine_state.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::libface {
namespace {

// A name and the class of a file so named, outside and inside a
// documentation folder.
struct NameClass {
    const char* name;
    uint8_t cls;
    uint8_t clsInDocs;
};

constexpr NameClass kNames[] = {
    {"a.c", 0, 0},       {"util.cpp", 0, 0},   {"conf.py", 0, 0},    {"CMakeLists.txt", 0, 0},
    {"History.rb", 0, 0}, {"index", 0, 1},     {"notes.txt", 1, 1},  {"guide.md", 1, 1},
    {"README", 1, 1},    {"LICENSE-MIT", 1, 1}, {"CHANGELOG", 1, 1}, {"conf.json", 2, 2},
    {"data.csv", 2, 2},  {"app.log", 2, 2},
};
constexpr int kNameCount = sizeof kNames / sizeof kNames[0];

// Folders below the root "t"; those with a "docs" component are documentation
// folders. Edits add files in a folder "new" below them.
constexpr const char* kDirs[] = {"src", "src/sub", "docs", "lib/docs", "data", "misc"};

constexpr const char* kWords[] = {"foo", "bar", "baz", "needle", "hay", "x1y", "café", "FOO", "a_12b", "qux", "hay-x"};

struct TreeFile {
    std::string path;  // as the index spells it: "t/..."
    uint8_t cls;
    bool keeper;  // never deleted, so that every folder keeps a file of the index
};

class Tree {
public:
    Tree(const test::TempDir& dir, uint32_t seed) : dir_(dir), random_(seed) {
        for (const char* folder : kDirs) {
            std::vector<int> names(kNameCount);
            for (int i = 0; i < kNameCount; ++i) names[i] = i;
            std::shuffle(names.begin(), names.end(), random_);
            const int count = 2 + pick(4);
            for (int i = 0; i < count; ++i) add(folder, names[i], i == 0);
        }
    }

    // Rewrites about a third of the files, adds one file to some folders and
    // deletes a few files.
    void edit() {
        std::vector<TreeFile> kept;
        for (TreeFile& file : files_) {
            const int roll = pick(6);
            if (roll < 2) dir_.write(file.path, text());
            if (roll == 2 && !file.keeper) {
                std::filesystem::remove(dir_.path() / file.path);
                continue;
            }
            kept.push_back(file);
        }
        files_ = std::move(kept);
        for (const char* folder : kDirs) {
            if (pick(2) != 0) continue;
            const int name = pick(kNameCount);
            const std::string folderNew = std::string(folder) + "/new";
            const std::string path = "t/" + folderNew + "/" + kNames[name].name;
            if (std::ranges::find(files_, path, &TreeFile::path) == files_.end()) add(folderNew, name, false);
        }
    }

    const std::vector<TreeFile>& files() const { return files_; }
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

private:
    void add(const std::string& folder, int name, bool keeper) {
        const bool inDocs = ("/" + folder + "/").find("/docs/") != std::string::npos;
        TreeFile file{"t/" + folder + "/" + kNames[name].name,
                      inDocs ? kNames[name].clsInDocs : kNames[name].cls, keeper};
        dir_.write(file.path, text());
        files_.push_back(std::move(file));
    }

    std::string text() {
        std::string out;
        for (int line = 1 + pick(6); line > 0; --line) {
            for (int word = 1 + pick(4); word > 0; --word) {
                out += kWords[pick(sizeof kWords / sizeof kWords[0])];
                out += pick(3) == 0 ? "_" : " ";
            }
            out += '\n';
        }
        if (pick(5) == 0) out += "tail without a line feed";
        return out;
    }

    const test::TempDir& dir_;
    std::mt19937 random_;
    std::vector<TreeFile> files_;
};

// A query and the same search for grep.
struct PatternCase {
    const char* pattern;
    const char* grepFlags;
    bool fixed = false;
    bool ignore_case = false;
    bool whole_word = false;
    bool invert = false;
};

const PatternCase kPatterns[] = {
    {"foo", "-E"},
    {"needle", "-F", true},
    {"ba[rz]", "-E"},
    {"[a-z]_[0-9]{2}", "-E"},
    {"foo", "-E -i", false, true},
    {"hay", "-E -w", false, false, true},
    {"caf.", "-E"},
    {"needle|qux", "-E"},
    {"x1y", "-F -i", true, true},
    {"foo", "-E -v", false, false, false, true},
    {"zzzz", "-E"},
};

// One filter set; the views of the query point into these strings.
struct FilterSet {
    std::vector<std::string> include, exclude, types, prefixes;
    uint8_t includeClasses = 0;
    uint8_t excludeClasses = 0;

    std::string describe() const {
        std::string out;
        for (const auto& [flag, list] : {std::pair{"--include", &include}, {"--exclude", &exclude},
                                         {"--type", &types}, {"--prefix", &prefixes}}) {
            for (const std::string& value : *list) out += std::string(flag) + " " + value + " ";
        }
        return out + "classes +" + std::to_string(includeClasses) + " -" + std::to_string(excludeClasses);
    }
};

FilterSet generatedFilters(Tree& tree) {
    static const char* const kGlobs[] = {"*.c",  "*.md", "src/", "docs/", "*.txt",     "README*",
                                         "[a-c]*", "t/src/*.c", "t/*/docs/", "*.json", "?ata.*", "new/"};
    static const char* const kTypes[] = {"*.c", "*.cpp", "*.py", "*.json", "*.rb", "*.[ch]"};
    static const char* const kPrefixes[] = {"t/src", "t/docs", "t/lib", "t/data", "t", "t/src/sub"};
    FilterSet set;
    auto some = [&](std::vector<std::string>& list, std::span<const char* const> from, int chance) {
        while (tree.pick(chance) == 0 && list.size() < 2) list.emplace_back(from[tree.pick(from.size())]);
    };
    some(set.include, kGlobs, 3);
    some(set.exclude, kGlobs, 3);
    some(set.types, kTypes, 4);
    some(set.prefixes, kPrefixes, 3);
    if (tree.pick(3) == 0) set.includeClasses = static_cast<uint8_t>(1 + tree.pick(7));
    if (tree.pick(5) == 0) set.excludeClasses = static_cast<uint8_t>(1 + tree.pick(7));
    return set;
}

// The ignore-file glob rule, by fnmatch: a glob ending in '/' matches some
// folder of the path, one without '/' the base name, any other the path.
bool globMatches(const std::string& glob, const std::string& path) {
    if (glob.size() >= 2 && glob.back() == '/') {
        const std::string folder = glob.substr(0, glob.size() - 1);
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1)) {
            if (globMatches(folder, path.substr(0, slash))) return true;
        }
        return false;
    }
    if (glob.find('/') == std::string::npos) {
        return ::fnmatch(glob.c_str(), path.substr(path.rfind('/') + 1).c_str(), 0) == 0;
    }
    return ::fnmatch(glob.c_str(), path.c_str(), FNM_PATHNAME) == 0;
}

bool anyMatches(const std::vector<std::string>& globs, const std::string& path) {
    return std::ranges::any_of(globs, [&](const std::string& glob) { return globMatches(glob, path); });
}

bool keeps(const FilterSet& set, const TreeFile& file) {
    const auto within = [&](const std::string& prefix) {
        return file.path == prefix || file.path.starts_with(prefix + "/");
    };
    if (anyMatches(set.exclude, file.path)) return false;
    if ((set.excludeClasses >> file.cls & 1) != 0) return false;
    if (set.includeClasses != 0 && (set.includeClasses >> file.cls & 1) == 0) return false;
    if (!set.prefixes.empty() && !std::ranges::any_of(set.prefixes, within)) return false;
    if (!set.types.empty() && !anyMatches(set.types, file.path)) return false;
    if (!set.include.empty() && !anyMatches(set.include, file.path)) return false;
    return true;
}

// '/' sorts before every other byte.
std::string orderKey(std::string path) {
    std::ranges::replace(path, '/', '\x01');
    return path;
}

std::string shellQuoted(const std::string& word) {
    std::string out = "'";
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// GNU grep -n over the kept files in path order.
std::string oracle(const Tree& tree, const FilterSet& set, const PatternCase& p) {
    std::vector<std::string> kept;
    for (const TreeFile& file : tree.files()) {
        if (keeps(set, file)) kept.push_back(file.path);
    }
    if (kept.empty()) return "";
    std::ranges::sort(kept, {}, orderKey);
    std::string command = std::string("LC_ALL=C.UTF-8 grep -n -H ") + p.grepFlags + " -e " + shellQuoted(p.pattern) +
                          " --";
    for (const std::string& path : kept) command += " " + shellQuoted(path);
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return "(grep did not run)";
    std::string out;
    char buffer[4096];
    for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
    ::pclose(pipe);
    return out;
}

class GrepLines final : public LineConsumer {
public:
    bool take(const ReportedLine& line) override {
        text.append(line.path).append(":").append(std::to_string(line.number)).append(":");
        text.append(line.line).push_back('\n');
        return true;
    }
    std::string text;
};

store::QueryConfig queryOf(const FilterSet& set, const PatternCase& p) {
    store::QueryConfig query;
    query.pattern = p.pattern;
    query.fixed_strings = p.fixed;
    query.ignore_case = p.ignore_case;
    query.whole_word = p.whole_word;
    query.invert_match = p.invert;
    query.include_globs.assign(set.include.begin(), set.include.end());
    query.exclude_globs.assign(set.exclude.begin(), set.exclude.end());
    query.type_globs.assign(set.types.begin(), set.types.end());
    query.path_prefixes.assign(set.prefixes.begin(), set.prefixes.end());
    query.includeClasses = set.includeClasses;
    query.excludeClasses = set.excludeClasses;
    return query;
}

std::string searched(store::EngineState& state, const store::QueryConfig& query) {
    GrepLines lines;
    Result<QueryStatus> status = runQuery(state, query, {}, lines);
    if (!status) return "(error)";
    return *status == QueryStatus::Refused ? "(refused)" : lines.text;
}

int indexedAnswer(store::EngineState& state, const store::QueryConfig& query) {
    Result<IndexedAnswer> answer = runIndexedQuery(state, query);
    if (!answer) return -2;
    return *answer == IndexedAnswer::Refused ? -1 : *answer == IndexedAnswer::Found ? 1 : 0;
}

// The same query through the developer binary, when its words can say it.
std::optional<std::vector<std::string>> probeWords(const FilterSet& set, const PatternCase& p, bool indexed) {
    if (p.invert || set.excludeClasses != 0) return std::nullopt;
    std::vector<std::string> words = {"store", "search"};
    for (const auto& [flag, list] : {std::pair{"--include", &set.include}, {"--exclude", &set.exclude},
                                     {"--type", &set.types}, {"--prefix", &set.prefixes}}) {
        for (const std::string& value : *list) words.insert(words.end(), {flag, value});
    }
    static const char* const kClassNames[] = {"source", "documentation", "data"};
    for (int c = 0; c < 3; ++c) {
        if ((set.includeClasses >> c & 1) != 0) words.insert(words.end(), {"--class", kClassNames[c]});
    }
    if (p.fixed) words.emplace_back("--fixed");
    if (p.ignore_case) words.emplace_back("--i");
    if (p.whole_word) words.emplace_back("--ww");
    if (indexed) words.emplace_back("--indexed");
    words.insert(words.end(), {p.pattern, "t"});
    return words;
}

struct EnvFlags {
    EnvFlags(bool noCover, bool noCrest) {
        set("ZODE_NO_COVER", noCover);
        set("ZODE_NO_CREST", noCrest);
    }
    ~EnvFlags() {
        ::unsetenv("ZODE_NO_COVER");
        ::unsetenv("ZODE_NO_CREST");
    }
    static void set(const char* name, bool on) {
        if (on) ::setenv(name, "1", 1);
        else ::unsetenv(name);
    }
};

void expectAsOracle(store::EngineState& state, const test::TempDir& dir, Tree& tree,
                    const std::vector<FilterSet>& sets, bool withProbe, const std::string& phase) {
    for (size_t s = 0; s < sets.size(); ++s) {
        const FilterSet& set = sets[s];
        for (size_t q = 0; q < std::size(kPatterns); ++q) {
            const PatternCase& p = kPatterns[q];
            const std::string want = oracle(tree, set, p);
            const store::QueryConfig query = queryOf(set, p);
            const std::string what = phase + ": /" + p.pattern + "/ " + p.grepFlags + " " + set.describe();
            // Everything on, and one other setting of the cover and the sieve in turn.
            const int other = static_cast<int>(1 + (s + q) % 3);
            for (int off : {0, other}) {
                EnvFlags env((off & 1) != 0, (off & 2) != 0);
                EXPECT_EQ(searched(state, query), want) << what << " cover " << !(off & 1) << " crest " << !(off & 2);
                EXPECT_EQ(indexedAnswer(state, query), want.empty() ? 0 : 1)
                    << what << " indexed, cover " << !(off & 1) << " crest " << !(off & 2);
            }
            // A process each: one query of each set.
            if (!withProbe || q != s % std::size(kPatterns)) continue;
            const bool indexed = s % 2 == 1;
            const auto words = probeWords(set, p, indexed);
            if (!words) continue;
            const test::ProgramResult run = test::runProbe(*words, {.cwd = dir.str()});
            EXPECT_EQ(run.status, 0) << what << " probe: " << run.err;
            EXPECT_EQ(run.out, indexed ? (want.empty() ? "0\n" : "1\n") : want) << what << " probe";
        }
    }
}

// One ctest entry per generated tree.
class SearchFiltersNetTrees : public testing::TestWithParam<uint32_t> {};

TEST_P(SearchFiltersNetTrees, GeneratedTreesBeforeAndAfterEdits) {
    // The walk's threads are not what is tested here; few keep it quick.
    ::setenv("ZODE_WORKERS", "2", 1);
    const uint32_t seed = GetParam();
    test::TempDir dir;
    Tree tree(dir, seed);
    std::vector<FilterSet> sets = {FilterSet{}};
    for (int i = 0; i < 6; ++i) sets.push_back(generatedFilters(tree));
    // Files older than the index's margin are served from its table, not
    // re-read by the first search.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    test::ScopedCwd cwd(dir.path());
    auto state = store::openStore(std::vector<std::string>{"t"});
    ASSERT_TRUE(state.has_value());
    expectAsOracle(**state, dir, tree, sets, true, "seed " + std::to_string(seed) + " before edits");
    tree.edit();
    expectAsOracle(**state, dir, tree, sets, false, "seed " + std::to_string(seed) + " after edits");
    ::unsetenv("ZODE_WORKERS");
}

INSTANTIATE_TEST_SUITE_P(Seeds, SearchFiltersNetTrees, testing::Values(1u, 2u),
                         [](const testing::TestParamInfo<uint32_t>& info) {
                             return "Seed" + std::to_string(info.param);
                         });

// The usage and the answers of a small tree, byte for byte.
TEST(SearchFiltersNet, ProbeWords) {
    test::TempDir dir;
    dir.write("t/src/a.c", "int needle;\n");
    dir.write("t/docs/guide.md", "a needle here\nnone\n");
    dir.write("t/data/n.json", "{\"needle\": 1}\n");
    struct Case {
        std::vector<std::string> words;
        std::string out;
        int status = 0;
    };
    const Case cases[] = {
        {{"needle", "t"}, "t/data/n.json:1:{\"needle\": 1}\nt/docs/guide.md:1:a needle here\nt/src/a.c:1:int needle;\n"},
        {{"--class", "documentation", "--class", "data", "needle", "t"},
         "t/data/n.json:1:{\"needle\": 1}\nt/docs/guide.md:1:a needle here\n"},
        {{"--exclude", "docs/", "--type", "*.c", "needle", "t"}, "t/src/a.c:1:int needle;\n"},
        {{"--prefix", "t/docs", "--i", "NEEDLE", "t"}, "t/docs/guide.md:1:a needle here\n"},
        {{"--include", "*.md", "--indexed", "needle", "t"}, "1\n"},
        {{"--include", "*.md", "--indexed", "int", "t"}, "0\n"},
        {{"--prefix", "t/none", "needle", "t"}, "refused\n"},
        {{"--class", "prose", "needle", "t"}, "", 2},
        {{"--include"}, "", 2},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"store", "search"};
        args.insert(args.end(), c.words.begin(), c.words.end());
        const test::ProgramResult run = test::runProbe(args, {.cwd = dir.str()});
        std::string joined;
        for (const std::string& word : c.words) joined += word + " ";
        EXPECT_EQ(run.out, c.out) << joined;
        EXPECT_EQ(run.status, c.status) << joined << run.err;
        if (c.status == 2) {
            EXPECT_TRUE(run.err.starts_with("usage: prask-probe store search")) << run.err;
        }
    }
}

}  // namespace
}  // namespace prask::libface

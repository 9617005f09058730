// The corpus loader in process: the parallel load against the sequential one,
// races, boundaries, fallbacks on injected allocation failures, compaction
// and the trace lines. These tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "corpus/corpus.h"
#include "corpus/root_walk.h"
#include "front/io_layer.h"
#include "front/run_state.h"
#include "support/faulty_memory.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

// Under ThreadSanitizer every memory access is checked: the tests keep their
// shape but shrink their volume. A race shows in any interleaving TSan
// watches, so fewer rounds still find it.
#if defined(__SANITIZE_THREAD__)
constexpr bool kUnderTsan = true;
#else
constexpr bool kUnderTsan = false;
#endif

using test::FaultyMemory;
using test::ScopedCwd;
using test::TempDir;

// Sets environment variables for its lifetime (tests run one per process).
class ScopedEnv {
public:
    ScopedEnv(std::initializer_list<std::pair<const char*, const char*>> settings) {
        for (auto [name, value] : settings) {
            const char* old = std::getenv(name);
            saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) ::setenv(name, value, 1);
            else ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        for (auto& [name, value] : saved_) {
            if (value) ::setenv(name.c_str(), value->c_str(), 1);
            else ::unsetenv(name.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Collects diagnostics lines under the given lenses for its lifetime.
class CapturedDiagnostics {
public:
    explicit CapturedDiagnostics(uint32_t lenses) : saved_lens_(runState.lens), saved_channel_(runState.diagnostics) {
        runState.lens = lenses;
        runState.diagnostics = {&lines, DiagnosticsMode::List};
    }
    ~CapturedDiagnostics() {
        runState.lens = saved_lens_;
        runState.diagnostics = saved_channel_;
    }
    std::vector<std::string> lines;

private:
    uint32_t saved_lens_;
    DiagnosticsChannel saved_channel_;
};

using Documents = std::vector<std::pair<std::string, std::string>>;

Documents documentsOf(const Corpus& corpus) {
    Documents documents;
    for (size_t i = 0; i < corpus.size(); ++i) documents.emplace_back(corpus.paths[i], corpus.bodies[i]);
    return documents;
}

Documents sorted(Documents documents) {
    std::sort(documents.begin(), documents.end());
    return documents;
}

Corpus load(std::vector<std::string_view> roots, std::pmr::memory_resource* memory = std::pmr::new_delete_resource()) {
    IoLayer io;
    Result<Corpus> corpus = loadCorpus(io, roots, memory);
    EXPECT_TRUE(corpus) << errorName(corpus.error());
    return corpus ? std::move(*corpus) : Corpus{};
}

// A tree with every kind of entry the loader must tell apart: nested ignore
// files of each kind with re-includes, hidden names, skipped directory names,
// binary, empty and linked files. `width` subdirectories per directory down
// to `depth` levels, `files` text files in each.
void buildTree(const TempDir& tree, int width, int depth, int files) {
    tree.mkdir(".git");
    tree.write(".gitignore", "*.log\nignored/\n!keep.log\n");
    std::vector<std::string> dirs{""};
    for (size_t at = 0; at < dirs.size(); ++at) {
        const std::string dir = dirs[at];
        const int level = static_cast<int>(std::count(dir.begin(), dir.end(), '/'));
        for (int f = 0; f < files; ++f) {
            std::string body;
            for (int line = 0; line <= (f * 7 + level) % 23; ++line) body += dir + " line " + std::to_string(line) + "\n";
            tree.write(dir + "f" + std::to_string(f) + (f % 9 == 8 ? ".log" : f % 5 == 4 ? ".tmp" : ".c"), body);
        }
        tree.write(dir + "keep.log", "kept by a negated rule\n");
        tree.write(dir + "keep.tmp", "kept by a negated .ignore rule\n");
        tree.write(dir + ".hidden", "hidden\n");
        tree.write(dir + "empty.c", "");
        tree.write(dir + "binary.c", std::string("head\0tail", 9));
        tree.write(dir + "ignored/x.c", "ignored directory\n");
        tree.write(dir + "node_modules/x.c", "skipped directory\n");
        std::filesystem::create_symlink("f0.c", tree.path() / (dir + "link.c"));
        if (level % 2 == 1) tree.write(dir + ".ignore", "*.tmp\n!keep.tmp\n");
        if (level == 1) tree.write(dir + ".rgignore", "f1.c\n");
        if (level >= depth) continue;
        for (int d = 0; d < width; ++d) dirs.push_back(dir + "d" + std::to_string(d) + "/");
    }
}

TEST(Loader, ParallelEqualsSequentialOnThousandsOfFiles) {
    TempDir tree;
    buildTree(tree, 5, 3, 24);  // 156 directories, about 2,800 text files
    ScopedCwd cwd(tree.path());
    Documents parallel, sequential;
    {
        ScopedEnv env{{"ZODE_WORKERS", "8"}};
        parallel = documentsOf(load({"."}));
    }
    {
        ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "1"}};
        sequential = documentsOf(load({"."}));
    }
    EXPECT_GT(parallel.size(), 2500u);
    EXPECT_TRUE(std::is_sorted(parallel.begin(), parallel.end()));
    EXPECT_EQ(parallel, sorted(sequential));
    std::map<std::string, std::string> byPath(parallel.begin(), parallel.end());
    // Rules of a directory apply below it, and a nearer negation wins.
    for (const char* path : {"d0/keep.log", "d1/keep.tmp", "d1/d2/d0/keep.tmp", "f1.c", "f4.tmp"}) {
        EXPECT_TRUE(byPath.contains(path)) << path;
    }
    for (const char* path : {"d0/f1.c", "d0/d0/f1.c", "d0/f4.tmp", "d0/d0/f4.tmp", "d2/d0/d1/f4.tmp"}) {
        EXPECT_FALSE(byPath.contains(path)) << path;
    }
    for (const auto& [path, body] : parallel) {
        for (const char* absent : {".log", ".hidden", "empty.c", "binary.c", "ignored/", "node_modules/", "link.c"}) {
            if (std::string_view(absent) != ".log" || !path.ends_with("keep.log")) {
                EXPECT_EQ(path.find(absent), std::string::npos) << path;
            }
        }
    }
}

TEST(Loader, ParallelEqualsSequentialOnARealTree) {
    if (kUnderTsan) GTEST_SKIP() << "a volume test: /usr/include is large";
    if (!std::filesystem::is_directory("/usr/include")) GTEST_SKIP() << "no /usr/include";
    ScopedCwd cwd("/usr");
    Documents parallel = documentsOf(load({"include"}));
    ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    Documents sequential = documentsOf(load({"include"}));
    EXPECT_GT(parallel.size(), 1000u);
    EXPECT_EQ(parallel, sorted(sequential));
}

TEST(Loader, RepeatedLoadsWithSixteenWorkersAgree) {
    TempDir tree;
    buildTree(tree, 3, 3, 6);  // 40 directories
    ScopedCwd cwd(tree.path());
    ScopedEnv env{{"ZODE_WORKERS", "16"}};
    const Documents first = documentsOf(load({"."}));
    ASSERT_GT(first.size(), 200u);
    const int rounds = kUnderTsan ? 20 : 200;
    for (int round = 0; round < rounds; ++round) ASSERT_EQ(documentsOf(load({"."})), first) << round;
}

TEST(Loader, SizeAndBinaryBoundariesInBothLoads) {
    TempDir tree;
    std::string largest(4194303, 'a');
    tree.write("largest.txt", largest);
    tree.write("too-large.txt", largest + "a");
    std::string nul8191(9000, 'b'), nul8192(9000, 'b');
    nul8191[8191] = '\0';
    nul8192[8192] = '\0';
    tree.write("nul-8191.txt", nul8191);
    tree.write("nul-8192.txt", nul8192);
    tree.write("empty.txt", "");
    ScopedCwd cwd(tree.path());
    for (const char* sequential : {"0", "1"}) {
        ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", sequential}};
        Corpus corpus = load({"."});
        EXPECT_EQ(sorted(documentsOf(corpus)), (Documents{{"largest.txt", largest}, {"nul-8192.txt", nul8192}}))
            << sequential;
        EXPECT_EQ(corpus.body_bytes, largest.size() + nul8192.size());
    }
}

TEST(Loader, RootsSpellPathsAndRepeat) {
    TempDir tree;
    tree.write("a.c", "a");
    tree.write("lib/x.c", "x");
    ScopedCwd cwd(tree.path());
    for (std::string_view root : {".", "./", ""}) {
        EXPECT_EQ(documentsOf(load({root})), (Documents{{"a.c", "a"}, {"lib/x.c", "x"}})) << root;
    }
    EXPECT_EQ(documentsOf(load({"lib/"})), (Documents{{"lib/x.c", "x"}}));
    EXPECT_EQ(documentsOf(load({"./lib"})), (Documents{{"./lib/x.c", "x"}}));
    EXPECT_EQ(documentsOf(load({"lib", "missing", "lib"})), (Documents{{"lib/x.c", "x"}, {"lib/x.c", "x"}}));
}

TEST(Loader, UnopenableRootIsSilentInParallelAndReportedSequentially) {
    TempDir tree;
    tree.write("lib/x.c", "x");
    ScopedCwd cwd(tree.path());
    {
        CapturedDiagnostics diagnostics(0);
        EXPECT_EQ(documentsOf(load({"missing", "lib"})), (Documents{{"lib/x.c", "x"}}));
        EXPECT_EQ(diagnostics.lines, std::vector<std::string>{});
    }
    ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "yes"}};
    CapturedDiagnostics diagnostics(0);
    EXPECT_EQ(documentsOf(load({"missing", "lib"})), (Documents{{"lib/x.c", "x"}}));
    EXPECT_EQ(diagnostics.lines, std::vector<std::string>{"  skip missing: FileNotFound\n"});
}

TEST(Loader, CompactionPacksBodiesInCorpusOrder) {
    TempDir tree;
    buildTree(tree, 2, 2, 5);
    ScopedCwd cwd(tree.path());
    for (const char* sequential : {"0", "1"}) {
        ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", sequential}};
        Corpus corpus = load({"."});
        ASSERT_GT(corpus.size(), 10u);
        EXPECT_TRUE(corpus.worker_arenas.empty());
        for (size_t i = 1; i < corpus.size(); ++i) {
            ASSERT_EQ(corpus.bodies[i].data(), corpus.bodies[i - 1].data() + corpus.bodies[i - 1].size());
        }
        ScopedEnv noCompact{{"ZODE_NO_COMPACT", "1"}};
        Corpus scattered = load({"."});
        EXPECT_EQ(documentsOf(scattered), documentsOf(corpus));
        EXPECT_EQ(scattered.worker_arenas.empty(), std::string_view(sequential) == "1");
    }
}

TEST(Loader, FreeCorpusReturnsEveryByte) {
    TempDir tree;
    buildTree(tree, 2, 2, 5);
    ScopedCwd cwd(tree.path());
    for (const char* compact : {"0", "1"}) {
        for (const char* sequential : {"0", "1"}) {
            ScopedEnv env{{"ZODE_NO_COMPACT", compact}, {"ZODE_NO_PARALLEL_LOAD", sequential}};
            FaultyMemory memory;
            Corpus corpus = load({"."}, &memory);
            EXPECT_GT(memory.live_bytes.load(), 0);
            freeCorpus(corpus);
            EXPECT_EQ(corpus.size(), 0u);
            EXPECT_EQ(memory.live_bytes.load(), 0) << compact << sequential;
        }
    }
}

bool bodiesFollowEachOther(const Corpus& corpus) {
    for (size_t i = 1; i < corpus.size(); ++i) {
        if (corpus.bodies[i].data() != corpus.bodies[i - 1].data() + corpus.bodies[i - 1].size()) return false;
    }
    return true;
}

// Every allocation the load makes, failed in turn, without and with packing: a
// failure in the set-up, in any worker or in the merge gives the sequential
// result; with packing, the bodies end up in one block unless the fault lens
// says that packing was spared. The content never changes.
TEST(Loader, InjectedAllocationFailuresFallBackToTheSequentialLoad) {
    TempDir tree;
    buildTree(tree, 3, 3, 6);
    ScopedCwd cwd(tree.path());
    for (const char* noCompact : {"1", static_cast<const char*>(nullptr)}) {
        ScopedEnv env{{"ZODE_WORKERS", "4"}, {"ZODE_NO_COMPACT", noCompact}};
        FaultyMemory counting;
        const Documents expected = documentsOf(load({"."}, &counting));
        const uint64_t calls = counting.calls.load();
        ASSERT_GT(calls, 4u);
        int fellBack = 0;
        for (uint64_t call = 0; call < calls; ++call) {
            FaultyMemory memory;
            memory.fail_call = call;
            CapturedDiagnostics diagnostics(static_cast<uint32_t>(TraceLens::Fault));
            Corpus corpus = load({"."}, &memory);
            Documents documents = documentsOf(corpus);
            if (memory.failures.load() == 0) continue;  // fewer calls this time
            EXPECT_EQ(sorted(documents), expected) << call;
            if (noCompact != nullptr) {
                // Only the sequential load leaves no worker arenas, and only
                // it keeps walk order.
                fellBack += corpus.worker_arenas.empty();
                if (!corpus.worker_arenas.empty()) {
                    EXPECT_EQ(documents, expected) << call;
                }
            } else {
                fellBack += documents != expected;
                const bool packed = bodiesFollowEachOther(corpus);
                EXPECT_EQ(packed, diagnostics.lines.empty()) << call;
                EXPECT_TRUE(!packed || corpus.worker_arenas.empty()) << call;
            }
            freeCorpus(corpus);
            EXPECT_EQ(memory.live_bytes.load(), 0) << call;
        }
        EXPECT_GT(fellBack, 0) << (noCompact != nullptr);
    }
}

// Files that report no size (pseudo-files) are listed with none, read apart
// from the block, and packed with the rest.
TEST(Loader, FilesWithoutAReportedSizeArePackedToo) {
    if (!std::filesystem::is_directory("/proc/sys/fs/inotify")) GTEST_SKIP() << "no /proc/sys/fs/inotify";
    ScopedCwd cwd("/proc/sys/fs");
    Corpus parallel = load({"inotify"});
    ASSERT_GT(parallel.size(), 0u);
    EXPECT_TRUE(bodiesFollowEachOther(parallel));
    EXPECT_TRUE(parallel.worker_arenas.empty());
    ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    EXPECT_EQ(documentsOf(parallel), sorted(documentsOf(load({"inotify"}))));
}

TEST(Loader, FailureOffTheCallingThreadGivesTheSequentialResult) {
    TempDir tree;
    buildTree(tree, 4, 2, 3);
    ScopedCwd cwd(tree.path());
    Documents sequential;
    {
        ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "1"}};
        sequential = documentsOf(load({"."}));
    }
    // Memory that fails on every thread but this one: a worker thread that
    // lists anything fails, and only the sequential load can succeed.
    class OnlyThisThread final : public std::pmr::memory_resource {
        std::thread::id owner_ = std::this_thread::get_id();
        void* do_allocate(size_t bytes, size_t alignment) override {
            if (std::this_thread::get_id() != owner_) throw std::bad_alloc();
            return std::pmr::new_delete_resource()->allocate(bytes, alignment);
        }
        void do_deallocate(void* p, size_t bytes, size_t alignment) override {
            std::pmr::new_delete_resource()->deallocate(p, bytes, alignment);
        }
        bool do_is_equal(const memory_resource& other) const noexcept override { return this == &other; }
    } memory;
    ScopedEnv env{{"ZODE_WORKERS", "8"}, {"ZODE_NO_COMPACT", "1"}};
    for (int round = 0; round < 10; ++round) {
        Corpus corpus = load({"."}, &memory);
        // Either no worker thread got to list anything (a sorted parallel
        // result), or the load fell back to walk order.
        if (corpus.worker_arenas.empty()) EXPECT_EQ(documentsOf(corpus), sequential);
        else EXPECT_EQ(documentsOf(corpus), sorted(sequential));
    }
}

TEST(Loader, HugeWorkerCountFallsBackToTheSequentialLoad) {
    TempDir tree;
    buildTree(tree, 2, 1, 3);
    ScopedCwd cwd(tree.path());
    // Parses, but no array of that many workers can exist.
    ScopedEnv env{{"ZODE_WORKERS", "1_000_000_000_000_000_000"}, {"ZODE_NO_COMPACT", "1"}};
    Corpus corpus = load({"."});
    EXPECT_TRUE(corpus.worker_arenas.empty());
    ScopedEnv sequential{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    EXPECT_EQ(documentsOf(corpus), documentsOf(load({"."})));
}

TEST(Loader, FailedCompactionKeepsTheCorpusAndSaysSo) {
    TempDir tree;
    buildTree(tree, 2, 1, 3);
    ScopedCwd cwd(tree.path());
    ScopedEnv env{{"ZODE_NO_COMPACT", "1"}};
    Corpus corpus = load({"."});
    const Documents before = documentsOf(corpus);
    FaultyMemory memory;
    memory.fail_from_size = 1;
    {
        CapturedDiagnostics diagnostics(static_cast<uint32_t>(TraceLens::Fault));
        compactCorpus(corpus, &memory);
        EXPECT_EQ(diagnostics.lines,
                  std::vector<std::string>{"spared compact doc bodies (keeps the scattered layout): OutOfMemory\n"});
    }
    EXPECT_EQ(documentsOf(corpus), before);
    EXPECT_FALSE(corpus.worker_arenas.empty());
    CapturedDiagnostics quiet(0);
    compactCorpus(corpus, &memory);
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(Loader, ReservationTraceAfterAParallelLoad) {
    TempDir tree;
    buildTree(tree, 2, 1, 3);
    ScopedCwd cwd(tree.path());
    CapturedDiagnostics diagnostics(static_cast<uint32_t>(TraceLens::Index));
    load({"."});
    ASSERT_EQ(diagnostics.lines.size(), 1u);
    // Every run of digits as "N": the numbers carry one decimal each.
    std::string shape;
    for (char c : diagnostics.lines[0]) {
        bool digit = c >= '0' && c <= '9';
        if (!digit) shape += c;
        else if (shape.empty() || shape.back() != 'N') shape += 'N';
    }
    EXPECT_EQ(shape, "loadpar: reserved N.N MiB \xC2\xB7 doc bytes N.N MiB \xC2\xB7 bookkeeping N.N MiB\n")
        << diagnostics.lines[0];
    diagnostics.lines.clear();
    ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    load({"."});
    EXPECT_TRUE(diagnostics.lines.empty());
}

// Walk order is the sequential load's order.
TEST(Loader, SequentialLoadKeepsWalkOrder) {
    TempDir tree;
    buildTree(tree, 3, 2, 4);
    ScopedCwd cwd(tree.path());
    ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    Corpus corpus = load({"."});
    IoLayer io;
    Arena arena;
    std::vector<std::string_view> roots{"."};
    Result<RootWalk> walk = openRootWalk(io, arena, ".", roots);
    ASSERT_TRUE(walk);
    size_t at = 0;
    for (;;) {
        Result<std::optional<WalkFile>> file = nextWalkFile(*walk);
        ASSERT_TRUE(file);
        if (!*file) break;
        if (at < corpus.size() && corpus.paths[at] == (*file)->path) ++at;
    }
    EXPECT_EQ(at, corpus.size());
}

}  // namespace
}  // namespace prask

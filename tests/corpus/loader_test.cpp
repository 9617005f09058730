// The corpus loader in process: the parallel load against the sequential one,
// races, boundaries, fallbacks on injected allocation failures, compaction
// and the trace lines. These tests also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/worker_count.h"
#include "corpus/corpus.h"
#include "corpus/root_walk.h"
#include "support/faulty_memory.h"
#include "support/temp_dir.h"
#include "system/io_layer.h"
#include "system/run_state.h"
#include "system/thread.h"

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

TEST(Loader, RootsSpellPathsAndLoadOnce) {
    TempDir tree;
    tree.write("a.c", "a");
    tree.write("lib/x.c", "x");
    ScopedCwd cwd(tree.path());
    for (std::string_view root : {".", "./", ""}) {
        EXPECT_EQ(documentsOf(load({root})), (Documents{{"a.c", "a"}, {"lib/x.c", "x"}})) << root;
        ScopedEnv sequential{{"ZODE_NO_PARALLEL_LOAD", "1"}};
        EXPECT_EQ(sorted(documentsOf(load({root}))), (Documents{{"a.c", "a"}, {"lib/x.c", "x"}})) << root;
    }
    EXPECT_EQ(documentsOf(load({"lib/"})), (Documents{{"lib/x.c", "x"}}));
    const std::string absolute = tree.str() + "//lib//";
    EXPECT_EQ(documentsOf(load({absolute})), (Documents{{tree.str() + "//lib/x.c", "x"}}));
    ScopedEnv sequential{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    EXPECT_EQ(documentsOf(load({"lib//"})), (Documents{{"lib/x.c", "x"}}));
    EXPECT_EQ(documentsOf(load({absolute})), (Documents{{tree.str() + "//lib/x.c", "x"}}));
    EXPECT_EQ(documentsOf(load({"./lib"})), (Documents{{"./lib/x.c", "x"}}));
    // A folder named twice is loaded once, under its first spelling.
    EXPECT_EQ(documentsOf(load({"lib", "missing", "./lib/"})), (Documents{{"lib/x.c", "x"}}));
}

// Either load passes over a root that cannot be opened without a word: its
// caller names it once (reportUnreadRoots), whichever load then runs.
TEST(Loader, UnopenableRootIsSilentInBothLoads) {
    TempDir tree;
    tree.write("lib/x.c", "x");
    ScopedCwd cwd(tree.path());
    for (const char* sequential : {"0", "yes"}) {
        ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", sequential}};
        CapturedDiagnostics diagnostics(0);
        EXPECT_EQ(documentsOf(load({"missing", "lib"})), (Documents{{"lib/x.c", "x"}}));
        EXPECT_EQ(diagnostics.lines, std::vector<std::string>{}) << sequential;
    }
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
            // Released at the end of a run: a packed block's pages are dropped first.
            Corpus ending = load({"."}, &memory);
            const Documents documents = documentsOf(ending);
            releaseCorpus(ending, 4, 0);
            EXPECT_EQ(ending.size(), 0u);
            EXPECT_EQ(memory.live_bytes.load(), 0) << compact << sequential;
            EXPECT_EQ(documentsOf(load({"."}, &memory)), documents);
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
            // Whichever load ran, the one sorted corpus.
            EXPECT_EQ(documents, expected) << call;
            if (noCompact != nullptr) {
                // Only the sequential load leaves no worker arenas.
                fellBack += corpus.worker_arenas.empty();
            } else {
                const bool packed = bodiesFollowEachOther(corpus);
                EXPECT_EQ(packed, diagnostics.lines.empty()) << call;
                EXPECT_TRUE(!packed || corpus.worker_arenas.empty()) << call;
            }
            freeCorpus(corpus);
            EXPECT_EQ(memory.live_bytes.load(), 0) << call;
        }
        if (noCompact != nullptr) {
            EXPECT_GT(fellBack, 0);
        }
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

TEST(Loader, HugeWorkerCountIsCappedAndStillSorted) {
    TempDir tree;
    buildTree(tree, 2, 1, 3);
    ScopedCwd cwd(tree.path());
    ScopedEnv env{{"ZODE_WORKERS", "1_000_000_000_000_000_000"}, {"ZODE_NO_COMPACT", "1"}};
    EXPECT_EQ(loaderWorkerCount(), kMaxWorkers);
    Corpus corpus = load({"."});
    EXPECT_EQ(corpus.worker_arenas.size(), kMaxWorkers);  // a parallel load, one arena per worker
    ScopedEnv sequential{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    EXPECT_EQ(documentsOf(corpus), sorted(documentsOf(load({"."}))));
}

// Counted where threads start, not inferred from the worker lists: a value
// far above the cap starts only the cap's threads, once for all passes.
TEST(Loader, TenThousandWorkersStartOnlyTheCappedThreads) {
    TempDir tree;
    buildTree(tree, 2, 1, 3);
    ScopedCwd cwd(tree.path());
    ScopedEnv env{{"ZODE_WORKERS", "10000"}};
    const uint64_t before = Thread::startedCount();
    Corpus corpus = load({"."});
    EXPECT_EQ(Thread::startedCount() - before, kMaxWorkers - 1);  // the calling thread is worker 0
    ScopedEnv sequential{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    EXPECT_EQ(documentsOf(corpus), sorted(documentsOf(load({"."}))));
}

TEST(Loader, WorkerCountFromTheEnvironment) {
    const std::pair<std::string_view, std::optional<uint64_t>> cases[] = {
        {"3", 3}, {"+3", 3}, {"1_0", 10}, {"0", 0}, {" 3", 3}, {"3\t", 3}, {"+ 3", std::nullopt},
        {"-1", std::nullopt}, {"_3", std::nullopt}, {"3_", std::nullopt}, {"", std::nullopt}, {"  ", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(parseWorkerCount(text), count) << '"' << text << '"';

    cpu_set_t set;
    ASSERT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
    const uint64_t processors = static_cast<uint64_t>(CPU_COUNT(&set));
    const uint64_t byProcessors = processors < 2 ? 1 : std::min<uint64_t>(processors, 8);
    for (const char* value : {"0", " ", "junk"}) {
        ScopedEnv env{{"ZODE_WORKERS", value}};
        EXPECT_EQ(loaderWorkerCount(), byProcessors) << value;
    }
    {
        ScopedEnv blanks{{"ZODE_WORKERS", " 3 "}};
        EXPECT_EQ(loaderWorkerCount(), 3u);
    }
    ScopedEnv unset{{"ZODE_WORKERS", nullptr}};
    EXPECT_EQ(loaderWorkerCount(), byProcessors);
    ScopedEnv many{{"ZODE_WORKERS", "64"}};
    EXPECT_EQ(loaderWorkerCount(), 64u);
    ScopedEnv more{{"ZODE_WORKERS", "65"}};
    EXPECT_EQ(loaderWorkerCount(), 64u);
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

// The sequential load (the fallback of the parallel one) sorts by path as the
// parallel load does, across several roots too, so that a fallback never
// changes an answer.
TEST(Loader, SequentialLoadIsSortedAsTheParallelLoad) {
    TempDir tree;
    buildTree(tree, 3, 2, 4);
    ScopedCwd cwd(tree.path());
    for (const std::vector<std::string_view>& roots : {std::vector<std::string_view>{"."}, {"d1", "d0", "./d2/"}}) {
        Documents parallel = documentsOf(load(roots));
        ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "1"}};
        Documents sequential = documentsOf(load(roots));
        ASSERT_GT(sequential.size(), 4u);
        EXPECT_TRUE(std::is_sorted(sequential.begin(), sequential.end()));
        EXPECT_EQ(sequential, parallel);
    }
}

}  // namespace
}  // namespace prask

namespace prask {
namespace {

// Paths longer than the system's limit on one path are made and removed
// level by level, relative to the level above.
void makeDirAt(int dirfd, const std::string& name) { ASSERT_EQ(::mkdirat(dirfd, name.c_str(), 0755), 0) << name; }

void writeFileAt(int dirfd, const std::string& name, const std::string& body) {
    int fd = ::openat(dirfd, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::write(fd, body.data(), body.size()), static_cast<ssize_t>(body.size()));
    ::close(fd);
}

int openDirAt(int dirfd, const std::string& name) { return ::openat(dirfd, name.c_str(), O_RDONLY | O_DIRECTORY); }

void removeBelow(int dirfd, const std::string& name) {
    int fd = openDirAt(dirfd, name);
    if (fd >= 0) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd/" + std::to_string(fd))) {
            std::string child = entry.path().filename().string();
            if (::unlinkat(fd, child.c_str(), 0) != 0) removeBelow(fd, child);
        }
        ::close(fd);
    }
    ::unlinkat(dirfd, name.c_str(), AT_REMOVEDIR);
}

// `levels` nested directories named `name` below `dirfd`, a file "f<level>.c"
// in each.
void makeChain(int dirfd, const std::string& name, int levels) {
    int at = ::dup(dirfd);
    for (int level = 0; level < levels; ++level) {
        makeDirAt(at, name);
        int next = openDirAt(at, name);
        ::close(at);
        at = next;
        writeFileAt(at, "f" + std::to_string(level) + ".c", std::to_string(level) + "\n");
    }
    ::close(at);
}

// Removes what makeChain made (any number of levels), from the bottom up,
// without recursion: one descriptor at a time, climbing by "..".
void removeChain(int dirfd, const std::string& name) {
    int at = ::dup(dirfd);
    size_t depth = 0;
    for (int next; (next = openDirAt(at, name)) >= 0; ++depth) {
        ::close(at);
        at = next;
    }
    for (; depth > 0; --depth) {
        if (DIR* listing = ::fdopendir(::dup(at))) {
            while (const dirent* entry = ::readdir(listing)) ::unlinkat(at, entry->d_name, 0);  // files only
            ::closedir(listing);
        }
        int up = ::openat(at, "..", O_RDONLY | O_DIRECTORY);
        ::close(at);
        at = up;
        ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
    }
    ::close(at);
}

// Every entry kind the two loads must treat alike, below "hostile" (removed
// by the destructor: its paths are too long for the temporary directory's).
class HostileTree {
public:
    explicit HostileTree(const TempDir& tree) : tree_(tree) {
        tree.write("hostile/plain.c", "plain\n");
        tree.write(std::string("hostile/line\nfeed.c"), "line feed\n");
        tree.write(std::string("hostile/bad\xff\xfe utf8/x.c"), "invalid UTF-8\n");
        tree.write("hostile/linked/t.c", "linked to\n");
        tree.write("hostile/rules.txt", "*.c\n");
        tree.write("hostile/ruled/kept.c", "an ignore file that is a link is not followed\n");
        namespace fs = std::filesystem;
        fs::create_symlink("../rules.txt", tree.path() / "hostile/ruled/.ignore");
        fs::create_symlink("plain.c", tree.path() / "hostile/filelink.c");
        fs::create_directory_symlink("linked", tree.path() / "hostile/dirlink");
        fs::create_directory_symlink("/etc", tree.path() / "hostile/outside");
        fs::create_symlink("missing", tree.path() / "hostile/dangling.c");
        EXPECT_EQ(::mkfifo((tree.path() / "hostile/fifo.c").c_str(), 0644), 0);
        int hostile = ::open((tree.path() / "hostile").c_str(), O_RDONLY | O_DIRECTORY);
        // Paths of 4,079 bytes below the root ".", then names that bring a
        // directory and a file to exactly 4,095 and 4,096 bytes.
        const std::string component(254, 'x');
        makeDirAt(hostile, "edge");
        int at = openDirAt(hostile, "edge");
        for (int level = 0; level < 15; ++level) {
            makeDirAt(at, component);
            int next = openDirAt(at, component);
            ::close(at);
            at = next;
        }
        // "hostile/edge/" and 15 components with their '/' make 3,838 bytes;
        // one more component brings the path to 4,079.
        const std::string pad(4079 - 3838, 'p');
        makeDirAt(at, pad);
        int deepest = openDirAt(at, pad);
        ::close(at);
        for (size_t length : {15u, 16u}) {
            const std::string name(length, length == 15 ? 'a' : 'b');
            writeFileAt(deepest, name, "file of " + std::to_string(4080 + length) + " bytes\n");
            const std::string dirName = std::string(length - 1, name[0]) + "d";
            makeDirAt(deepest, dirName);
            int dir = openDirAt(deepest, dirName);
            writeFileAt(dir, "in.c", "below a directory of " + std::to_string(4080 + length) + " bytes\n");
            ::close(dir);
        }
        ::close(deepest);
        // Deeper than the sequential walk keeps descriptors for, and past the
        // path limit many times over.
        makeChain(hostile, std::string(40, 'd'), 150);
        ::close(hostile);
    }
    ~HostileTree() {
        int root = ::open(tree_.str().c_str(), O_RDONLY | O_DIRECTORY);
        removeBelow(root, "hostile");
        ::close(root);
    }

private:
    const TempDir& tree_;
};

TEST(Loader, BothLoadsAgreeOnAHostileTree) {
    TempDir tree;
    HostileTree hostile(tree);
    ScopedCwd cwd(tree.path());
    CapturedDiagnostics diagnostics(static_cast<uint32_t>(TraceLens::Fault));
    const Documents parallel = documentsOf(load({"."}));
    ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    const Documents sequential = sorted(documentsOf(load({"."})));
    EXPECT_EQ(parallel, sequential);
    EXPECT_EQ(diagnostics.lines, std::vector<std::string>{});

    std::map<size_t, int> byLength;
    for (const auto& [path, body] : parallel) ++byLength[path.size()];
    EXPECT_EQ(byLength[4095], 1);  // the file named with 15 bytes
    EXPECT_EQ(byLength[4096], 1);
    EXPECT_EQ(parallel.size(), 6u + 4u + 150u);
    for (const char* path : {"hostile/plain.c", "hostile/line\nfeed.c", "hostile/bad\xff\xfe utf8/x.c",
                             "hostile/linked/t.c", "hostile/ruled/kept.c"}) {
        EXPECT_TRUE(std::any_of(parallel.begin(), parallel.end(), [&](const auto& d) { return d.first == path; }))
            << path;
    }
}

}  // namespace
}  // namespace prask

namespace prask {
namespace {

// A chain of directories past the path limit, each with its own ignore
// files: rules of every level still apply at the bottom, the innermost level
// decides, and outer git rules stop at a nested repository. Both loads must
// find exactly what the rules let through.
TEST(Loader, DeepChainWithRulesAtEveryLevel) {
    constexpr int kLevels = 300;
    const std::string name(20, 'r');
    TempDir tree;
    tree.mkdir(".git");
    tree.mkdir("ruled");
    std::set<std::string> expected;
    {
        int at = ::open((tree.path() / "ruled").c_str(), O_RDONLY | O_DIRECTORY);
        std::string path = "ruled";
        for (int level = 0; level < kLevels; ++level) {
            makeDirAt(at, name);
            int next = openDirAt(at, name);
            ::close(at);
            at = next;
            path += "/" + name;
            const std::string own = std::to_string(level), below = std::to_string(level + 1);
            std::string rules = "name-" + own + ".c\n[a-z]-" + own + ".md\n";
            if (level == 0) rules = "*.log\n" + rules;
            if (level == 150) rules += "!drop.log\n";
            writeFileAt(at, ".ignore", rules);
            if (level == 0) writeFileAt(at, ".gitignore", "*.gen\n");
            if (level == 200) makeDirAt(at, ".git");
            for (const std::string& file : std::vector<std::string>{"f.c", "drop.log", "x.gen", "name-" + own + ".c", "name-" + below + ".c",
                                            "q-" + own + ".md", "q-" + below + ".md"}) {
                writeFileAt(at, file, file + "\n");
            }
            for (const std::string& kept : std::vector<std::string>{"f.c", "name-" + below + ".c", "q-" + below + ".md"}) {
                expected.insert(path + "/" + kept);
            }
            if (level >= 150) expected.insert(path + "/drop.log");
            if (level >= 200) expected.insert(path + "/x.gen");
        }
        ::close(at);
    }
    ScopedCwd cwd(tree.path());
    auto pathsOf = [](const Corpus& corpus) { return std::set<std::string>(corpus.paths.begin(), corpus.paths.end()); };
    EXPECT_EQ(pathsOf(load({"."})), expected);
    ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", "1"}};
    EXPECT_EQ(pathsOf(load({"."})), expected);
    int root = ::open(tree.str().c_str(), O_RDONLY | O_DIRECTORY);
    removeBelow(root, "ruled");
    ::close(root);
}

// A walk's memory grows with the number of directories, not with the sum of
// their path lengths: a chain thousands of levels deep loads whole by both
// loads (each file once, under its full path), as a root spelled with "./"
// and from a root inside the chain.
TEST(Loader, ThousandsOfLevelsLoadWhole) {
    constexpr int kLevels = 5000;
    TempDir tree;
    {
        int root = ::open(tree.str().c_str(), O_RDONLY | O_DIRECTORY);
        makeChain(root, "d", kLevels);
        ::close(root);
    }
    std::set<std::string> expected;
    std::string path;
    for (int level = 0; level < kLevels; ++level) {
        path += path.empty() ? "d" : "/d";
        expected.insert(path + "/f" + std::to_string(level) + ".c");
    }
    ScopedCwd cwd(tree.path());
    auto pathsOf = [](const Corpus& corpus) {
        return std::vector<std::string>(corpus.paths.begin(), corpus.paths.end());
    };
    const std::vector<std::string> sortedExpected(expected.begin(), expected.end());
    for (const char* sequential : {"0", "1"}) {
        ScopedEnv env{{"ZODE_NO_PARALLEL_LOAD", sequential}};
        EXPECT_EQ(pathsOf(load({"."})), sortedExpected) << sequential;
        std::vector<std::string> dotted;
        for (const std::string& file : sortedExpected) dotted.push_back("./" + file);
        EXPECT_EQ(pathsOf(load({"./d", "d/d"})), dotted) << sequential;
    }
    int root = ::open(tree.str().c_str(), O_RDONLY | O_DIRECTORY);
    removeChain(root, "d");
    ::close(root);
}

}  // namespace
}  // namespace prask

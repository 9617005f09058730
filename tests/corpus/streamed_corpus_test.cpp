// The streamed load: it must list the documents loadCorpus loads, show each
// body to the visitor once, keep what the visitor asks for, and read the
// others again only while they are still the text the load read.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <stdlib.h>
#include <sys/stat.h>

#include "corpus/corpus.h"
#include "corpus/streamed_corpus.h"
#include "system/io_layer.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

using test::ScopedCwd;
using test::TempDir;

// Sets an environment variable for the life of the object, then puts back the earlier value, or
// unsets the name if it had none. The environment belongs to the whole process, so the object must
// be in place before the load that should see the setting.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied before setenv runs, because the pointer from getenv may not
        // survive a change to the same variable.
        if (const char* old = std::getenv(name)) saved_ = old;
        ::setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (saved_) ::setenv(name_, saved_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    // Held as a bare pointer and used again in the destructor, so the name must outlive the
    // object; the callers pass string literals.
    const char* name_;
    std::optional<std::string> saved_;
};

// Records every visit; keeps the bodies that hold `keep`.
class RecordingVisitor : public BodyVisitor {
public:
    // An empty `keep` would be found in every body, so every file would be kept.
    explicit RecordingVisitor(std::string keep) : keep_(std::move(keep)) {}

    // Must come before the first visit: while both counts are still 0, the range checks in visit
    // fail for every index.
    void begin(size_t files, size_t workers) override {
        files_ = files;
        workers_ = workers;
    }
    // The lock lets several workers record into one map. A file number shown twice makes emplace
    // return false and fails the test. Path and body are copied so that they can be compared after
    // the load; the result asks for the body to be kept when it holds `keep_`.
    bool visit(size_t worker, size_t file, std::string_view path, std::string_view body) override {
        std::lock_guard lock(mutex_);
        EXPECT_LT(worker, workers_);
        EXPECT_LT(file, files_);
        EXPECT_TRUE(seen.emplace(file, std::pair(std::string(path), std::string(body))).second) << path;
        return body.find(keep_) != std::string_view::npos;
    }
    void kept(size_t file, std::string_view from, std::string_view body) override {
        std::lock_guard lock(mutex_);
        EXPECT_EQ(from, body);
        kept_files.push_back(file);
    }

    std::map<size_t, std::pair<std::string, std::string>> seen;  // by file: path, body
    std::vector<size_t> kept_files;

private:
    std::string keep_;
    std::mutex mutex_;
    size_t files_ = 0;
    size_t workers_ = 0;
};

// Nested ignore files, hidden, skipped, empty, binary and linked entries,
// and the size and binary boundaries.
void buildTree(const TempDir& tree) {
    tree.mkdir(".git");
    // The last matching rule wins in an ignore file, so the negation has to follow `*.log` to
    // bring keep.log back.
    tree.write(".gitignore", "*.log\nignored/\n!keep.log\n");
    for (const std::string dir : {"", "d0/", "d1/", "d0/e/", "d1/e/f/"}) {
        for (int f = 0; f < 12; ++f) {
            std::string body;
            for (int line = 0; line <= f; ++line) body += dir + " line " + std::to_string(line) + "\n";
            // Of 0 to 11 only f = 8 leaves remainder 8, so each directory gets one f8.log for the
            // ignore rule to catch.
            tree.write(dir + "f" + std::to_string(f) + (f % 9 == 8 ? ".log" : ".c"), body);
        }
        tree.write(dir + "keep.log", "kept by a negated rule\n");
        tree.write(dir + ".hidden", "hidden\n");
        tree.write(dir + "empty.c", "");
        // The explicit length 9 (4 + 1 + 4) carries the NUL and the tail; without it the string
        // would end at "head".
        tree.write(dir + "binary.c", std::string("head\0tail", 9));
        tree.write(dir + "ignored/x.c", "ignored directory\n");
        tree.write(dir + "node_modules/x.c", "skipped directory\n");
        std::filesystem::create_symlink("f0.c", tree.path() / (dir + "link.c"));
    }
    // One byte below 4 MiB (4194304); the next file adds one byte and reaches it exactly.
    const std::string largest(4194303, 'a');
    tree.write("largest.txt", largest);
    tree.write("too-large.txt", largest + "a");
    std::string nul8191(9000, 'b'), nul8192(9000, 'b');
    // Index 8191 is the last of the first 8192 bytes, and index 8192 the first byte after them.
    nul8191[8191] = '\0';
    nul8192[8192] = '\0';
    tree.write("nul-8191.txt", nul8191);
    tree.write("nul-8192.txt", nul8192);
}

TEST(StreamedCorpus, ListsAndShowsWhatTheWholeLoadLoads) {
    TempDir tree;
    buildTree(tree);
    ScopedCwd cwd(tree.path());
    IoLayer io;
    // Nested roots: the files of d0 belong to the first root that reaches them.
    for (const std::vector<std::string_view>& roots : {std::vector<std::string_view>{"."},
                                                      std::vector<std::string_view>{"d0/", ".", "d0"}}) {
        Result<Corpus> whole = loadCorpus(io, roots);
        ASSERT_TRUE(whole);
        for (const char* workers : {"1", "8"}) {
            ScopedEnv env("ZODE_WORKERS", workers);
            RecordingVisitor visitor("line 5");
            std::optional<StreamedCorpus> streamed = streamCorpus(io, roots, visitor);
            ASSERT_TRUE(streamed) << workers;
            // Fatal on a mismatch, since the loop below indexes both corpora with the same d.
            ASSERT_EQ(streamed->size(), whole->size()) << workers;
            EXPECT_EQ(streamed->body_bytes, whole->body_bytes);
            EXPECT_EQ(visitor.seen.size(), whole->size()) << "only text files are shown, each once";
            StreamedReader reader(*streamed);
            size_t kept = 0;
            for (uint32_t d = 0; d < whole->size(); ++d) {
                const std::string_view body = whole->bodies[d];
                EXPECT_EQ(streamed->paths[d], whole->paths[d]) << workers;
                // visited_as turns a document number into the file number the visitor saw. A
                // number never visited would make operator[] insert an empty pair, which the path
                // check then reports.
                const auto& [path, shown] = visitor.seen[streamed->visited_as[d]];
                EXPECT_EQ(path, whole->paths[d]);
                EXPECT_EQ(shown, body) << path;
                const bool keeps = body.find("line 5") != std::string_view::npos;
                EXPECT_EQ(streamed->kept[d], keeps ? body : std::string_view()) << path;
                kept += keeps;
                // For empty.c this expects a present but empty body, which differs from the
                // nullopt of a refused read.
                EXPECT_EQ(reader.body(d), std::optional(body)) << path;
            }
            EXPECT_EQ(visitor.kept_files.size(), kept);
            // Without a kept body the comparisons above would prove nothing about keeping.
            EXPECT_GT(kept, 0u);
        }
    }
}

TEST(StreamedCorpus, ReaderRefusesFilesChangedSinceTheLoad) {
    TempDir tree;
    for (const char* name : {"same.c", "rewritten.c", "longer.c", "truncated.c", "removed.c", "linked.c", "fifo.c",
                             "dir.c"}) {
        tree.write(name, std::string(name) + " text\n");
    }
    tree.write("kept.c", "kept text\n");
    ScopedCwd cwd(tree.path());
    IoLayer io;
    // Only kept.c contains "kept", so the other bodies have to be read again from disk.
    RecordingVisitor visitor("kept");
    std::optional<StreamedCorpus> streamed = streamCorpus(io, std::vector<std::string_view>{"."}, visitor);
    ASSERT_TRUE(streamed);
    // With the length unchanged, a comparison of sizes alone would miss this edit.
    tree.write("rewritten.c", "rewritten.c TEXT\n");  // the same length
    tree.write("longer.c", "longer.c text\nmore\n");
    tree.write("truncated.c", "");
    std::filesystem::remove(tree.path() / "removed.c");
    std::filesystem::remove(tree.path() / "linked.c");
    // The name now leads to a readable regular file, yet the reader must still refuse it.
    std::filesystem::create_symlink("same.c", tree.path() / "linked.c");
    // Names swapped for what is no regular file read as nothing, and never wait.
    std::filesystem::remove(tree.path() / "fifo.c");
    // An ordinary blocking open of a FIFO for reading waits for a writer, and none ever comes
    // here.
    ASSERT_EQ(::mkfifo((tree.path() / "fifo.c").c_str(), 0600), 0);
    std::filesystem::remove(tree.path() / "dir.c");
    std::filesystem::create_directory(tree.path() / "dir.c");
    tree.write("kept.c", "kept TEXT\n");

    const std::map<std::string_view, std::optional<std::string_view>> expected = {
        {"same.c", "same.c text\n"}, {"rewritten.c", std::nullopt}, {"longer.c", std::nullopt},
        {"truncated.c", std::nullopt}, {"removed.c", std::nullopt}, {"linked.c", std::nullopt},
        {"fifo.c", std::nullopt}, {"dir.c", std::nullopt},
        {"kept.c", "kept text\n"}};  // kept at the load: what it read then
    ASSERT_EQ(streamed->size(), expected.size());
    StreamedReader reader(*streamed);
    for (uint32_t d = 0; d < streamed->size(); ++d) {
        // at() throws for a path outside the table, so an unexpected document cannot pass
        // unnoticed.
        EXPECT_EQ(reader.body(d), expected.at(streamed->paths[d])) << streamed->paths[d];
    }
}

TEST(StreamedCorpus, SequentialLoadIsNotStreamed) {
    TempDir tree;
    tree.write("a.c", "a\n");
    ScopedCwd cwd(tree.path());
    ScopedEnv env("ZODE_NO_PARALLEL_LOAD", "1");
    IoLayer io;
    RecordingVisitor visitor("a");
    // The tree holds a loadable file, so the empty optional comes from the setting and not from
    // having nothing to list.
    EXPECT_FALSE(streamCorpus(io, std::vector<std::string_view>{"."}, visitor));
}

}  // namespace
}  // namespace prask

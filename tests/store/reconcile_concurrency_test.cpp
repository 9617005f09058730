// Searches on one index from several threads while another thread edits the
// tree: each search reconciles under the exclusive lock, then reads under the
// shared one, and must see every file in some state it really had; scope
// checks trade their hold for the exclusive lock to list the files the walk
// leaves out. Also run under ThreadSanitizer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

#include "store/reconcile.h"
#include "store/snapshot.h"
#include "store/state/engine_state.h"
#include "support/temp_dir.h"

namespace prask::store {
namespace {

namespace fs = std::filesystem;

constexpr int kFiles = 6;

// Version v of a file: v + 1 lines, each "v<v>".
std::string version(int v) {
    std::string text;
    for (int line = 0; line <= v % 40; ++line) text += "v" + std::to_string(v) + "\n";
    return text;
}

// Whether the text is some version of a file: lines all alike and as many as that version has.
bool isSomeVersion(std::string_view text) {
    if (!text.starts_with('v')) return false;
    const std::string first(text.substr(0, text.find('\n') + 1));
    const int v = std::stoi(first.substr(1));
    return text == version(v);
}

TEST(ReconcileConcurrency, SearchersSeeWholeVersionsWhileAFileChanges) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    for (int f = 0; f < kFiles; ++f) dir.write("f" + std::to_string(f) + ".txt", version(0));
    auto opened = openStore({});
    ASSERT_TRUE(opened.has_value());
    EngineState& state = **opened;

    std::atomic<bool> editing{true};
    std::thread editor([&] {
        // Each version goes in whole, by rename over the file.
        for (int v = 1; v <= 60; ++v) {
            const std::string name = "f" + std::to_string(v % kFiles) + ".txt";
            dir.write("next.tmp", version(v));
            fs::rename(dir.path() / "next.tmp", dir.path() / name);
            ::usleep(2000);
        }
        editing = false;
    });
    std::atomic<int> failures{0};
    std::vector<std::thread> searchers;
    for (int s = 0; s < 4; ++s) {
        searchers.emplace_back([&] {
            for (int round = 0; round < 12 || editing; ++round) {
                {
                    std::unique_lock exclusive(state.snapshot_lock);
                    auto outcome = reconcileIndex(state);
                    if (!outcome) ++failures;
                }
                std::shared_lock shared(state.snapshot_lock);
                for (size_t id = 0; id < state.files.size(); ++id) {
                    const std::string_view path = state.files.paths[id];
                    std::string_view content = state.files.contents[id];
                    if (auto record = state.file_records.find(path); record != state.file_records.end()) {
                        if (record->second.removed) continue;
                        content = record->second.content;
                    }
                    if (path.starts_with("f") && !isSomeVersion(content)) ++failures;
                }
            }
        });
    }
    editor.join();
    for (std::thread& searcher : searchers) searcher.join();
    EXPECT_EQ(failures.load(), 0);

    // Once the edits are over, a search sees the last version of every file.
    std::unique_lock exclusive(state.snapshot_lock);
    ASSERT_TRUE(reconcileIndex(state).has_value());
    for (size_t id = 0; id < state.files.size(); ++id) {
        const std::string path(state.files.paths[id]);
        auto record = state.file_records.find(path);
        const std::string served(record == state.file_records.end() ? state.files.contents[id]
                                                                    : std::string_view(record->second.content));
        for (int v = 60; v > 0; --v) {
            if ("f" + std::to_string(v % kFiles) + ".txt" == path) {
                EXPECT_EQ(served, version(v)) << path;
                break;
            }
        }
    }
}

TEST(ReconcileConcurrency, ScopeChecksListTheLeftOutFilesWhileTheRulesChange) {
    test::TempDir dir;
    test::ScopedCwd cwd(dir.path());
    dir.write(".git/HEAD", "ref: refs/heads/main\n");
    dir.write("a.c", "x\n");
    dir.write("app.log", "x\n");
    auto opened = openStore({});
    ASSERT_TRUE(opened.has_value());
    EngineState& state = **opened;

    std::atomic<bool> editing{true};
    std::thread editor([&] {
        // The rules go in whole, by rename; they end ignoring the log.
        for (int round = 1; round <= 40; ++round) {
            dir.write("next.tmp", round % 2 == 0 ? "*.log\n" : "*.tmp\n");
            fs::rename(dir.path() / "next.tmp", dir.path() / ".gitignore");
            ::usleep(2000);
        }
        editing = false;
    });
    QueryConfig query;
    query.include_globs = {"*.log"};
    std::atomic<int> failures{0};
    std::vector<std::thread> searchers;
    for (int s = 0; s < 4; ++s) {
        searchers.emplace_back([&] {
            for (int round = 0; round < 12 || editing; ++round) {
                uint8_t timed_out = 0;
                auto snapshot = acquireSnapshot(state, &timed_out);
                if (!snapshot || !snapshot->hold) {
                    ++failures;
                    continue;
                }
                if (!checkQueryScope(state, *snapshot->hold, query)) ++failures;
                // Read under the renewed hold: a whole list of some walk.
                for (const IgnoredPath& ignored : state.ignored_paths) {
                    const bool known = ignored.path == ".gitignore" || (ignored.path == "next.tmp" && ignored.by_rule) ||
                                       (ignored.path == "app.log" && ignored.by_rule);
                    if (!known) ++failures;
                }
            }
        });
    }
    editor.join();
    for (std::thread& searcher : searchers) searcher.join();
    EXPECT_EQ(failures.load(), 0);

    uint8_t timed_out = 0;
    auto snapshot = acquireSnapshot(state, &timed_out);
    ASSERT_TRUE(snapshot.has_value() && snapshot->hold.has_value());
    auto verdict = checkQueryScope(state, *snapshot->hold, query);
    ASSERT_TRUE(verdict.has_value());
    EXPECT_EQ(*verdict, RefusalReason::IndexCannotAnswer);
}

}  // namespace
}  // namespace prask::store

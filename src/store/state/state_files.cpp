/*
 * Composes the state files' paths, decides whether the recorded tree root is the tree found
 * upward, and works out where the working directory lies below that tree. The process-wide answers
 * are computed on first use and kept in static storage, where an atomic value of 0 means not
 * computed yet and the release store that replaces it publishes the finished bytes. The per-handle
 * variant recomputes everything and returns owned strings. Both get their prefix from one pure
 * function, which sees only the strings it is given.
 */
#include "store/state/state_files.h"

#include <limits.h>
#include <stdlib.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "common/spin_lock.h"
#include "system/keep_paths.h"
#include "system/state_dir.h"

namespace prask::store {
namespace {

// Counts the terminating NUL, so the longest path that fits is 1023 bytes.
constexpr size_t kStatePathSize = 1024;
constexpr size_t kMaxPrefix = 4096;
// Its length also serves as arithmetic: cutting 5 bytes off "../../.zode" leaves the parent
// "../../", and a found directory of exactly 5 bytes lies in the working directory itself.
constexpr std::string_view kStateDirName = ".zode";

// One composed path: `length` is 0 until composed, then length + 1 (1 when it
// did not fit), so a reader needs the lock only the first time.
struct StatePathSlot {
    char buffer[kStatePathSize];
    std::atomic<size_t> length;
    SpinLock lock;
};
// Indexed by the value of StateFile, so a new enumerator needs a larger array as well as a case in
// fileName.
constinit StatePathSlot statePaths[3] = {};

// 0 until computed, then a TreeVerdict value; that works because the enumerators start at 1.
constinit std::atomic<uint8_t> verdict{0};

constinit char prefixBuffer[kMaxPrefix + 1] = {};
// 0 until computed; then 1 for "unknown", else prefix length + 2.
constinit std::atomic<size_t> prefixState{0};
constinit SpinLock prefixLock;

std::string_view fileName(StateFile file) {
    switch (file) {
        case StateFile::TreeRoot: return "tree.root";
        case StateFile::ContentShard: return "content.shard";
        case StateFile::PairGen: return "pair.gen";
    }
    return {};
}

std::string_view stateDir() {
    const char* value = std::getenv("ZODE_DIR");
    std::string_view dir = value != nullptr ? value : "";
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    return dir.empty() ? findStateDir() : dir;
}

std::optional<std::string> resolve(const char* path) {
    char resolved[PATH_MAX];
    if (::realpath(path, resolved) == nullptr) return std::nullopt;
    return std::string(resolved);
}

// The directory that holds the state directory found upward, as realpath
// gives it.
std::optional<std::string> realTreeRoot() {
    std::string_view dir = findStateDir();
    std::string parent(dir.substr(0, dir.size() - kStateDirName.size()));
    return resolve(parent.empty() ? "." : parent.c_str());
}

}  // namespace

// With ".zode" and "content.shard" the length is 5 + 1 + 13 = 19, so 20 is stored. The returned
// pointer refers to static storage that is not written again once the length is published, so
// callers may keep it.
const char* stateFilePath(StateFile file) {
    StatePathSlot& slot = statePaths[static_cast<size_t>(file)];
    size_t state = slot.length.load(std::memory_order_acquire);
    if (state == 0) {
        std::lock_guard guard(slot.lock);
        // Read again under the lock, since another thread may have composed the path between the
        // first load and the lock.
        state = slot.length.load(std::memory_order_acquire);
        if (state == 0) {
            std::string_view dir = stateDir();
            std::string_view name = fileName(file);
            size_t length = dir.size() + 1 + name.size();
            if (length < kStatePathSize) {
                std::memcpy(slot.buffer, dir.data(), dir.size());
                slot.buffer[dir.size()] = '/';
                std::memcpy(slot.buffer + dir.size() + 1, name.data(), name.size());
                slot.buffer[length] = '\0';
                state = length + 1;
            } else {
                state = 1;
            }
            slot.length.store(state, std::memory_order_release);
        }
    }
    return state == 1 ? nullptr : slot.buffer;
}

TreeVerdict treeVerdict() {
    uint8_t known = verdict.load(std::memory_order_acquire);
    if (known != 0) return static_cast<TreeVerdict>(known);
    // Every thread that gets here computes the same answer; no lock needed.
    TreeVerdict computed = TreeVerdict::Differs;
    const char* path = stateFilePath(StateFile::TreeRoot);
    if (path != nullptr) {
        std::optional<std::string> root = realTreeRoot();
        if (root && fileContentEquals(path, *root)) computed = TreeVerdict::Matches;
    }
    verdict.store(static_cast<uint8_t>(computed), std::memory_order_release);
    return computed;
}

// For tree "/a/b" and working directory "/a/b/c/d" the result is "c/d". A non-empty result is a
// view into `realCwd`, so the caller must keep that string alive until the prefix is copied.
std::optional<std::string_view> computeTreePrefix(std::string_view stateDir, std::optional<std::string_view> realCwd,
                                                  std::optional<std::string_view> realTree) {
    // Decided before the resolved paths are looked at, so callers skip resolving them in this
    // case.
    if (stateDir.size() == kStateDirName.size()) return std::string_view();
    if (!realCwd || !realTree) return std::nullopt;
    std::string_view cwd = *realCwd;
    std::string_view tree = *realTree;
    if (cwd == tree) return std::string_view();
    // The file-system root holds every absolute path; its name ends in '/'
    // already, so no separator follows it.
    if (tree == "/") {
        cwd.remove_prefix(1);
    } else {
        // The separator test keeps "/a/bc" from counting as below "/a/b": byte 4 is 'c', not '/'.
        if (tree.size() >= cwd.size() || !cwd.starts_with(tree) || cwd[tree.size()] != '/') return std::nullopt;
        cwd.remove_prefix(tree.size() + 1);
    }
    // The upper limit is what lets treePrefix copy the result into its fixed buffer without a
    // check of its own.
    if (cwd.empty() || cwd.size() > kMaxPrefix) return std::nullopt;
    return cwd;
}

TreePlace placeOfWorkingDirectory() {
    TreePlace place;
    const char* value = std::getenv("ZODE_DIR");
    std::string_view given = value != nullptr ? value : "";
    while (!given.empty() && given.back() == '/') given.remove_suffix(1);
    const std::string found = searchStateDir();
    const std::string dir = given.empty() ? found : std::string(given);
    // The paths must fit as composed from the directory's spelling; they are
    // kept resolved, so that they hold from any working directory.
    const std::optional<std::string> realDir = resolve(dir.c_str());
    const std::string base = realDir ? *realDir : dir;
    // Measures the unresolved spelling, as stateFilePath does, so both agree on which files count
    // as missing even when the resolved path is longer or shorter.
    const auto fits = [&](StateFile file) { return dir.size() + 1 + fileName(file).size() < kStatePathSize; };
    const auto pathOf = [&](StateFile file) { return base + "/" + std::string(fileName(file)); };
    if (fits(StateFile::ContentShard)) place.content_shard = pathOf(StateFile::ContentShard);
    if (fits(StateFile::PairGen)) place.pair_gen = pathOf(StateFile::PairGen);
    // The tree is the one above the state directory found upward, also when
    // ZODE_DIR names the state directory.
    const std::string parent = found.substr(0, found.size() - kStateDirName.size());
    const std::optional<std::string> tree = resolve(parent.empty() ? "." : parent.c_str());
    if (fits(StateFile::TreeRoot) && tree) {
        place.tree_matches = fileContentEquals(pathOf(StateFile::TreeRoot).c_str(), *tree);
    }
    std::optional<std::string> cwd;
    if (found.size() != kStateDirName.size()) cwd = resolve(".");
    // Copied into an owned string, because the view points into the local `cwd`.
    if (const std::optional<std::string_view> prefix = computeTreePrefix(found, cwd, tree)) place.prefix = *prefix;
    return place;
}

std::optional<std::string_view> treePrefix() {
    size_t state = prefixState.load(std::memory_order_acquire);
    if (state == 0) {
        std::lock_guard guard(prefixLock);
        state = prefixState.load(std::memory_order_acquire);
        if (state == 0) {
            std::string_view dir = findStateDir();
            std::optional<std::string> cwd;
            std::optional<std::string> tree;
            if (dir.size() != kStateDirName.size()) {
                cwd = resolve(".");
                tree = realTreeRoot();
            }
            std::optional<std::string_view> prefix = computeTreePrefix(dir, cwd, tree);
            state = 1;
            if (prefix) {
                prefix->copy(prefixBuffer, prefix->size());
                // The offset of 2 keeps an empty prefix, stored as 2, apart from both "unknown"
                // (1) and "not computed" (0).
                state = prefix->size() + 2;
            }
            prefixState.store(state, std::memory_order_release);
        }
    }
    if (state == 1) return std::nullopt;
    return std::string_view(prefixBuffer, state - 2);
}

}  // namespace prask::store

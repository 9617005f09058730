// Where the store's files are and which tree they belong to: the three
// state-file paths, the tree verdict and the tree prefix, decided once per
// process for a command that runs in one directory, or for a handle when it
// opens (TreePlace), so that a later change of directory leaves the handle's
// answers as they were.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace prask::store {

enum class StateFile : uint8_t { TreeRoot, ContentShard, PairGen };

// ZODE_DIR without its trailing '/' bytes, or the state directory found upward
// when ZODE_DIR is unset, empty or all '/'; then "/" and the file's name. Null
// when that does not fit in 1024 bytes: the file counts as missing.
const char* stateFilePath(StateFile file);

// Whether tree.root names the tree that holds the state directory found upward
// (its parent, resolved). Unreadable or unresolvable counts as Differs.
enum class TreeVerdict : uint8_t { Matches = 1, Differs = 2 };
TreeVerdict treeVerdict();

// Where the working directory lies below that tree ("" at the tree root), or
// nothing when that cannot be told: then no path can be named in the tree's
// terms and every lookup in the store must miss.
std::optional<std::string_view> treePrefix();

// What a handle fixes when it opens, from the working directory then: the
// state files' paths (absolute when the state directory resolves), whether
// tree.root names the tree, and the tree prefix.
struct TreePlace {
    std::string content_shard;  // "": its path as composed does not fit
    std::string pair_gen;
    bool tree_matches = false;
    std::optional<std::string> prefix;

    std::optional<std::string_view> prefixView() const {
        return prefix ? std::optional<std::string_view>(*prefix) : std::nullopt;
    }
};

// Computed afresh on every call. Throws std::bad_alloc.
TreePlace placeOfWorkingDirectory();

// The rule behind treePrefix, apart from the process: `stateDir` as found
// upward ("../../.zode"), `realCwd` and `realTree` the resolved working
// directory and the resolved directory above `stateDir` (nothing when
// resolving failed).
std::optional<std::string_view> computeTreePrefix(std::string_view stateDir, std::optional<std::string_view> realCwd,
                                                  std::optional<std::string_view> realTree);

}  // namespace prask::store

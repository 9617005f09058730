// What git tracks: the paths of the regular files in a repository's index
// (its "index" file, format versions 2 to 4), read from the bytes alone.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace prask {

// The hash sizes of git's object formats: SHA-1 and SHA-256.
inline constexpr size_t kSha1Bytes = 20;
inline constexpr size_t kSha256Bytes = 32;

// The paths of the index's entries whose mode is a regular file, relative to
// the repository's top, in index order (an unmerged path once per stage);
// links, submodules and the sparse index's folders are left out. Nullopt
// when the bytes are no index of a version read here or end inside an
// entry; what follows the entries (extensions, the checksum) is not read.
// Throws std::bad_alloc.
std::optional<std::vector<std::string>> parseGitIndex(std::string_view bytes, size_t hash_bytes);

// The hash size a repository's config names: SHA-256 when an
// "objectformat = sha256" line says so (any letter case, no section looked
// at), else SHA-1.
size_t gitHashBytes(std::string_view config);

}  // namespace prask

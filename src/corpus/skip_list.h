// Directory names that no walk enters, tested before any ignore rule: the
// built-in table of build outputs, dependency caches and tool folders, and the
// user's skip list. Both compare a directory's base name byte for byte; files
// are never affected.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/error.h"

namespace prask {

// 36 names of 3 to 13 bytes, letter case significant.
extern const std::array<std::string_view, 36> kDefaultSkipDirs;

// Whether a base name is one of kDefaultSkipDirs. Names outside 3 to 13 bytes
// answer false without a lookup.
bool isDefaultSkipDir(std::string_view name);

// The built-in skipped names a walk met, as bits by their index in
// kDefaultSkipDirs, and how many directories of those names it passed by;
// hidden names (`.git`) are not counted, the hidden rule leaves them out too.
struct BuiltinSkips {
    uint64_t names = 0;
    uint64_t directories = 0;

    void add(std::string_view name);
    void merge(const BuiltinSkips& other) {
        names |= other.names;
        directories += other.directories;
    }
};

inline constexpr size_t kSkipListCapacity = 32;

// Whether a base name is on the user's skip list: up to 32 names from
// ZODE_SKIP, then the charter's `skip`, then `skips.list` in the state
// directory, in that order (later sources lose the overflow, and one note
// says how many names each source lost). Built on the first call, by
// whichever thread makes it, and fixed for the process.
bool isSkippedName(std::string_view name);

// Builds the skip list now, on the calling thread, when no call has yet: its
// note (names past the capacity) then comes at a place the caller knows.
void settleSkipList();

// The charter's error when it was refused (charterRefused) as the list was
// built: the list then lacks the charter's names, and every walk ends at the
// first directory it asks about. None before the list is built.
Error skipListError();

}  // namespace prask

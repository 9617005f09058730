// Path-only tests that narrow the files a query searches: glob lists,
// directory prefixes and three coarse file classes. They read the path bytes
// and constant tables only, never the file system, and allocate nothing, so
// any number of search threads call them at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace prask::store {

enum class FileClass : uint8_t {
    Source = 0,         // everything not placed elsewhere, build files included
    Documentation = 1,  // licences, read-me and change files, manual pages, prose, documentation folders
    Data = 2,           // data, configuration, lock, log and archive files
};

// A query's path filters. Empty lists and zero masks impose nothing; of the
// masks only the low three bits count (bit c = class c).
struct PathFilters {
    std::span<const std::string_view> type_globs = {};
    std::span<const std::string_view> include_globs = {};
    std::span<const std::string_view> exclude_globs = {};
    std::span<const std::string_view> path_prefixes = {};
    uint8_t includeClasses = 0;
    uint8_t excludeClasses = 0;
};

// The path without its leading "./" pairs, as the index spells files below
// the root ".": globs and classes see "src/a.c" for "./src/a.c".
std::string_view withoutDotSlashes(std::string_view path);

// The ignore-file glob match over a path: a glob ending in '/' matches when
// some directory prefix of the path matches it; a glob without '/' matches
// the base name; any other glob the whole path. Leading "./" pairs of the
// path are dropped first.
bool matchPathGlob(std::string_view glob, std::string_view path);

// Whether any of the globs (a list of strings or views) matches the path
// (matchPathGlob).
template <typename Globs>
bool anyGlobMatches(const Globs& globs, std::string_view path) {
    for (std::string_view glob : globs) {
        if (matchPathGlob(glob, path)) return true;
    }
    return false;
}

// Whether any list is non-empty or a mask has one of its low three bits set.
bool hasPathFilters(const PathFilters& filters);

// Whether the path passes every filter: exclude globs, exclude classes,
// include classes, path prefixes, type globs, include globs, in that order.
bool testPathFilters(const PathFilters& filters, std::string_view path);

FileClass classifyPath(std::string_view path);

// Whether a glob of any built-in file type matches the path.
bool matchesAnyFileType(std::string_view path);

}  // namespace prask::store

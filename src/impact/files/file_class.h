// This room, files/, judges whole files: by path (source, generated, test-like, how near) and by a
// generated header.
//
// Judging files by their paths: source or not, generated or not, test-like or
// not, and how close a path lies to a reference path. Byte for byte and
// case-sensitive; nothing allocates.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace prask {

// The path ends with one of the source extensions (".c", ".go", ".py", ".ts",
// ...): an ending the language table lists (languages/).
bool isSourcePath(std::string_view path);

// The base name holds a generated-code infix (".pb.", "_pb2.", ".min.", ...)
// or ends with a generated-code suffix (".sql.go", ".g.dart", ...).
bool isGeneratedPath(std::string_view path);

// Generated, or a word of the path (split at '-', '.', '/', '_') is a test word
// ("test", "mocks", "fixtures", "examples", ...).
bool isTestOrGeneratedPath(std::string_view path);

// Rows are indices into `paths`; the ranking puts the reference path itself
// first, then paths that are not test or generated, then longer common byte
// prefixes with the reference, then lower indices.
struct RankedPaths {
    std::span<const std::string_view> paths;
    std::string_view reference;
};

// The less-than of a stable sort of row indices.
bool compareRankedPaths(const RankedPaths& context, uint32_t a, uint32_t b);

// Sorts row indices as a stable sort by compareRankedPaths does, reading each
// path once: for many rows the comparisons would read each path many times.
void sortRankedPaths(const RankedPaths& context, std::span<uint32_t> rows);

}  // namespace prask

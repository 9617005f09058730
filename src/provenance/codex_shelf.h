// The codex shelf "codex.shelf": a prebuilt compressed full-text index of a
// corpus, written by the suite's indexer and only read here. Layout (all
// integers little-endian):
//
//   SHLF body: "SHLF", version u32 = 2, build_time_ns i64, N u32,
//              N file starts u64 (0 first, strictly increasing), P u64,
//              P bytes of NUL-separated paths, C u64, C bytes of CDX1 section
//   signet:    32 bytes over the SHLF body
//
// The CDX1 section carries its own signet (codex_index.h). The shelf text is
// the files' bytes concatenated; file i's bytes start at file_starts[i].
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "provenance/codex_index.h"
#include "provenance/shelf_file.h"
#include "provenance/signet.h"

namespace prask {

struct CodexShelf {
    CodexShelf() = default;
    CodexShelf(CodexShelf&&) = default;
    CodexShelf& operator=(CodexShelf&&) = default;
    // `paths` point into `path_blob`; a copy would point into the original.
    CodexShelf(const CodexShelf&) = delete;
    CodexShelf& operator=(const CodexShelf&) = delete;

    ShelfBytes bytes;  // the file; the index reads its bitvectors and samples here
    CodexIndex index;
    std::vector<std::string_view> paths;  // N slices into path_blob
    std::vector<uint64_t> file_starts;    // N text offsets
    int64_t build_time_ns = 0;
    // Owned copy of the blob; a vector keeps its buffer when moved.
    std::vector<char> path_blob;
};

// Parses a whole shelf file: signet, SHLF body, path blob, CDX1 section. Every
// bound, magic, version, ordering and signet failure is Corrupt, and so is a
// shelf without files whose text is not empty (no file could hold a match).
// A failed allocation is OutOfMemory. The shelf keeps `file`.
// With `pending`, a shelf whose structure holds is returned while both its
// signets are still being checked, the checks handed to `pending`, which must
// hold before anything that came of the shelf is shown; it must not outlive
// the shelf. A failed parse waits for them, so that a differing signet is
// what it reports.
Result<CodexShelf> parseCodexShelf(ShelfBytes file, SignetPolicy policy = SignetPolicy::Verify,
                                   PendingSignets* pending = nullptr);

// The same over a copy of `file`.
Result<CodexShelf> parseCodexShelf(std::string_view file, SignetPolicy policy = SignetPolicy::Verify);

// Cuts the blob at NUL bytes into exactly `count` paths; the last may be
// followed by one NUL and nothing else. With count 0 the blob must be empty.
Result<std::vector<std::string_view>> splitPathBlob(std::string_view blob, uint32_t count);

// The file count and the path blob of a shelf file's bytes, read before the
// file is parsed: what parseCodexShelf cuts into the shelf's paths when the
// whole file holds. Nothing when the header does not lead that far.
struct PeekedShelfPaths {
    uint32_t count = 0;
    std::string_view blob;  // into the file's bytes
};
std::optional<PeekedShelfPaths> peekShelfPaths(std::string_view file);

// The file that holds a text position: the last whose start is not above it.
// 0 with fewer than two files (a loaded shelf with none has an empty text, so
// no phrase is ever located in it).
size_t fileOfPosition(const CodexShelf& shelf, uint64_t position);

}  // namespace prask

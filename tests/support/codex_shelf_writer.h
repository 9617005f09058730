// A codex shelf writer for tests and the developer probe. The suite's own
// indexer is not on this machine; this one writes the same layout from a list
// of files, in three steps that tests can interrupt:
//   buildShelfImage   files -> the shelf's fields (suffix array, BWT,
//                     Huffman-shaped wavelet tree, marks and samples)
//   (tests change fields of the image here)
//   encodeShelf       image -> bytes, both signets computed
// and resignShelf re-signs a file whose bytes were changed directly, so a
// corruption test reaches the structural checks and not only the signet.
#pragma once

#include <array>
#include <optional>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "provenance/bitvector.h"
#include "provenance/canonical_codes.h"

namespace prask::test {

enum class ShelfBits : uint8_t { Plain, Rrr, Mixed };

struct ShelfOptions {
    int64_t build_time_ns = 0;
    ShelfBits bits = ShelfBits::Rrr;  // Mixed: plain for even nodes, RRR for odd nodes and the marks
    uint32_t sample_rate = 16;        // rows whose text position is a multiple of it are marked
    bool marks = true;
};

struct ShelfFile {
    std::string path;
    std::string bytes;
};

// A bit string under construction: bit i is bit i mod 64 of word i div 64.
struct BitString {
    std::vector<uint64_t> words;
    uint64_t length = 0;

    void push(bool bit);
    bool get(uint64_t i) const { return (words[i / 64] >> (i % 64)) & 1; }
};

struct NodeImage {
    int32_t child0 = 0;
    int32_t child1 = 0;
    std::string bits;  // an encoded bitvector record
};

struct CdxImage {
    uint32_t version = 2;
    uint64_t text_length = 0;
    uint32_t parameter = 0;
    std::array<uint64_t, kCodexSymbols> symbol_starts{};
    std::array<uint8_t, kCodexSymbols> code_lengths{};
    std::vector<NodeImage> nodes;
    uint8_t marks_flag = 0;
    std::string marks;  // an encoded bitvector record, written when marks_flag is 1
    std::vector<uint32_t> samples;
};

struct ShelfImage {
    uint32_t version = 2;
    int64_t build_time_ns = 0;
    std::vector<uint64_t> file_starts;
    std::string path_blob;
    CdxImage cdx;
    std::string text;  // the indexed text, for tests; not written
};

// Empty files are left out: every file of a shelf holds at least one byte.
ShelfImage buildShelfImage(std::span<const ShelfFile> files, const ShelfOptions& options = {});

// The suffix array of text + end marker (the marker sorts first; n + 1 rows).
std::vector<uint32_t> buildSuffixArray(std::string_view text);

// A bitvector record of the given kind (kind byte, length, word streams).
std::string encodeBitvector(const BitString& bits, BitvectorKind kind);

// Body and signet of a CDX1 section; body and signet of a whole shelf. The
// body can take a ready-made section in place of the image's own.
std::string encodeCdxSection(const CdxImage& cdx);
std::string encodeShelfBody(const ShelfImage& image);
std::string encodeShelfBody(const ShelfImage& image, std::string_view section);
std::string encodeShelf(const ShelfImage& image);

// The bytes followed by their signet (kind 0).
std::string appendSignet(std::string bytes);

// Recomputes the CDX1 signet (when the SHLF layout still locates the section)
// and then the whole-file signet over the changed bytes.
std::string resignShelf(std::string file);

// Where the CDX1 section starts in a shelf file, when its layout says so.
std::optional<size_t> cdxSectionOffset(std::string_view file);

// Writes a shelf of the given files in one call.
std::string writeShelf(std::span<const ShelfFile> files, const ShelfOptions& options = {});

}  // namespace prask::test

// Canonical prefix codes: the shape of the codex index's wavelet tree. Symbols
// are 0 (the text's end marker) and b + 1 for byte value b.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "common/error.h"

namespace prask {

inline constexpr unsigned kCodexSymbols = 257;
inline constexpr unsigned kMaxCodeLength = 63;

struct CanonicalCodes {
    std::array<uint8_t, kCodexSymbols> code_lengths{};  // 0: the symbol is absent
    std::array<uint64_t, kCodexSymbols> codes{};        // valid where the length is not 0
};

// Assigns codes in (length, symbol) order: the first gets 0, each next one
// (previous + 1) shifted left by the growth in length. Corrupt when a length
// exceeds 63, when no symbol is present, or when more than one symbol is
// present and the code is not complete (its Kraft sum is not exactly 1). A
// single symbol is accepted with any length and gets code 0.
Result<CanonicalCodes> buildCanonicalCodes(std::span<const uint8_t, kCodexSymbols> lengths);

}  // namespace prask

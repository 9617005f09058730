// libFuzzer target: the codex shelf parser and the queries over whatever it
// accepts. Signets are skipped so that mutated inputs reach the structural
// checks; everything after them runs as in a real read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "provenance/codex_shelf.h"

using namespace prask;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const Result<CodexShelf> shelf = parseCodexShelf(bytes, SignetPolicy::Skip);
    if (!shelf) return 0;
    const CodexIndex& index = shelf->index;

    // Backward search over the input's last bytes, then locate the first row.
    RowInterval interval = fullInterval(index);
    for (size_t k = std::min<size_t>(size, 24); k > 0 && !interval.empty(); --k) {
        interval = extendLeft(index, interval, data[size - k]);
    }
    if (!interval.empty() && index.marks) {
        if (const Result<uint64_t> position = locateRow(index, interval.lo)) fileOfPosition(*shelf, *position);
    }
    // Every symbol's rank at both ends, and the first rows' LF steps and
    // locations. A walk is bounded by n steps, so few rows keep a run short.
    for (unsigned symbol = 0; symbol < kCodexSymbols; ++symbol) {
        rankSymbol(index, symbol, 0);
        rankSymbol(index, symbol, index.text_length);
    }
    for (uint64_t row = 0; row < std::min<uint64_t>(index.text_length, 8); ++row) {
        stepLF(index, row);
        if (index.marks) {
            if (const Result<uint64_t> position = locateRow(index, row)) fileOfPosition(*shelf, *position);
        }
    }
    return 0;
}

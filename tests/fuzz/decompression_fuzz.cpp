// libFuzzer target for the in-process decoders behind replaceFileBytes. The
// first byte picks the file name's ending (gzip, zlib, zstd, xz), the rest
// is the file. Besides crashes and sanitizer reports it checks that the
// decoded-size bound is applied consistently: content that decodes within a
// small limit decodes to the same bytes under the real bound, and content
// that decodes at all stays within the bound.
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "libface/grep/read/decompression.h"
#include "libface/grep/read/file_replacement.h"
#include "system/run_state.h"

namespace {

using namespace prask;

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr size_t kSmallLimit = 1 << 16;

struct Format {
    std::string_view path;
    grep::DecodedContent (*decode)(std::string_view, size_t);
};

constexpr std::array kFormats{
    Format{"f.gz", grep::decodeGzip},
    Format{"f.zz", grep::decodeZlib},
    Format{"f.zst", grep::decodeZstd},
    Format{"f.xz", grep::decodeXz},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    runState.diagnostics.mode = DiagnosticsMode::Discard;
    const Format& format = kFormats[data[0] % kFormats.size()];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    grep::ReadOptions options;
    options.search_compressed = true;
    const grep::ReplacedBytes replaced = grep::replaceFileBytes(options, bytes, format.path, format.path);
    require(replaced.kind != grep::Replacement::Own || replaced.bytes.empty());
    require(replaced.bytes.size() <= grep::kDecodedSizeBound);

    const grep::DecodedContent small = format.decode(bytes, kSmallLimit);
    switch (small.status) {
        case grep::DecodeStatus::Decoded:
            require(small.bytes.size() <= kSmallLimit);
            require(replaced.kind == grep::Replacement::Replaced && replaced.bytes == small.bytes);
            break;
        case grep::DecodeStatus::TooLarge:
            // Past the small limit: larger content, content past the real
            // bound, or a stream that fails further on.
            require(small.bytes.empty());
            require(replaced.kind != grep::Replacement::Replaced || replaced.bytes.size() > kSmallLimit);
            break;
        case grep::DecodeStatus::Failed:
            require(small.bytes.empty() && replaced.kind == grep::Replacement::Own);
            break;
    }
    return 0;
}

// Which decoder a file name's ending selects when compressed files are
// searched.
#pragma once

#include <cstdint>
#include <string_view>

namespace prask::grep {

enum class Decompressor : uint8_t {
    None = 0,
    Gzip,      // in process
    Zlib,      // in process
    Zstd,      // in process
    Xz,        // in process
    Lzma,      // the program "xz"
    Bzip2,     // the program "bzip2"
    Lz4,       // the program "lz4"
    Brotli,    // the program "brotli"
    Compress,  // the program "gzip"
};

// The decoder of `path`'s ending, compared without regard to ASCII case.
Decompressor decompressorForPath(std::string_view path);

// The program an external decoder runs; empty for the in-process ones.
std::string_view decompressorProgram(Decompressor decompressor);

}  // namespace prask::grep

// Decoding a compressed file's bytes: gzip, zlib, zstd and xz in process,
// the other formats through their own programs ("-d -c PATH"). Every decoder
// stops at a bound on the decoded size, so a small file cannot expand into
// more memory than the search can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace prask::grep {

// The bound on the bytes one compressed file may decode to: 256 MiB. Far
// above any text worth searching line by line (the largest source and log
// files run to tens of MiB), while a walk's workers, each decoding one file,
// stay within a few GiB even when every one meets a decompression bomb
// (785 bytes of bzip2 decode to 1 GiB).
inline constexpr size_t kDecodedSizeBound = size_t{256} << 20;

enum class DecodeStatus : uint8_t {
    Decoded = 0,
    Failed = 1,    // not this format, damaged, truncated, or the program failed
    TooLarge = 2,  // the content passed the bound; decoding was stopped
};

struct DecodedContent {
    DecodeStatus status = DecodeStatus::Failed;
    std::string bytes;  // the whole content when Decoded, else empty
};

// Every member of a gzip file; bytes after the last member that do not start
// another are ignored, as gzip itself does.
DecodedContent decodeGzip(std::string_view bytes, size_t limit);
// One zlib stream.
DecodedContent decodeZlib(std::string_view bytes, size_t limit);
// Every frame of a zstd file, skippable frames skipped; a frame whose window
// is above 8 MiB fails.
DecodedContent decodeZstd(std::string_view bytes, size_t limit);
// Every stream of an xz file, after its stream header (magic, flags and the
// flags' CRC-32) was checked; a file without that header fails at once.
DecodedContent decodeXz(std::string_view bytes, size_t limit);

// Runs PROGRAM -d -c PATH with standard input on the null device and takes
// its standard output when it exits with status 0. A PATH that begins with
// '-' is passed as "./" + PATH, so it cannot be read as an option.
DecodedContent runDecompressorCommand(std::string_view program, std::string_view path, size_t limit);

}  // namespace prask::grep

/*
 * Maps a path's ending to a decoder, and a decoder to the external program that runs it, if there
 * is one. decompressorForPath walks the constant table and looks at the name alone, not at the
 * file's bytes. Its result can go to decompressorProgram, where an empty name means there is no
 * program to start, which holds for None as well as for the in-process decoders.
 */
#include "libface/grep/read/compressed_endings.h"

#include <array>

namespace prask::grep {
namespace {

struct Ending {
    std::string_view text;  // lower case
    Decompressor decompressor;
};

// ".z" comes last: it ends ".gz", ".xz" and ".zz" too, whose own decoders win.
constexpr std::array kEndings{
    Ending{".gz", Decompressor::Gzip},     Ending{".tgz", Decompressor::Gzip},
    Ending{".taz", Decompressor::Gzip},    Ending{".zz", Decompressor::Zlib},
    Ending{".zst", Decompressor::Zstd},    Ending{".tzst", Decompressor::Zstd},
    Ending{".zstd", Decompressor::Zstd},   Ending{".xz", Decompressor::Xz},
    Ending{".txz", Decompressor::Xz},      Ending{".lzma", Decompressor::Lzma},
    Ending{".tlz", Decompressor::Lzma},    Ending{".bz2", Decompressor::Bzip2},
    Ending{".tbz2", Decompressor::Bzip2},  Ending{".tbz", Decompressor::Bzip2},
    Ending{".lz4", Decompressor::Lz4},     Ending{".br", Decompressor::Brotli},
    Ending{".z", Decompressor::Compress},
};

// Folds only the path's bytes, so an ending with an upper-case letter would never match. Other
// bytes are compared as they are.
bool endsWithFolded(std::string_view path, std::string_view ending) {
    if (path.size() < ending.size()) return false;
    std::string_view tail = path.substr(path.size() - ending.size());
    for (size_t i = 0; i < ending.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(tail[i]);
        if (byte >= 'A' && byte <= 'Z') byte = static_cast<unsigned char>(byte + ('a' - 'A'));
        if (byte != static_cast<unsigned char>(ending[i])) return false;
    }
    return true;
}

}  // namespace

Decompressor decompressorForPath(std::string_view path) {
    // The dot is part of each ending, so "a.gz" does not end in ".z" and at most one entry fits a
    // path: "A.TAR.GZ" gives Gzip, "a.Z" gives Compress.
    for (const Ending& ending : kEndings) {
        if (endsWithFolded(path, ending.text)) return ending.decompressor;
    }
    return Decompressor::None;
}

std::string_view decompressorProgram(Decompressor decompressor) {
    switch (decompressor) {
        // The xz program also reads the older lzma format, which lacks the stream header that
        // decodeXz requires.
        case Decompressor::Lzma:
            return "xz";
        case Decompressor::Bzip2:
            return "bzip2";
        case Decompressor::Lz4:
            return "lz4";
        case Decompressor::Brotli:
            return "brotli";
        // gzip can unpack the output of compress as well as its own format.
        case Decompressor::Compress:
            return "gzip";
        case Decompressor::None:
        case Decompressor::Gzip:
        case Decompressor::Zlib:
        case Decompressor::Zstd:
        case Decompressor::Xz:
            return {};
    }
    return {};
}

}  // namespace prask::grep

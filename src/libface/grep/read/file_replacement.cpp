/*
 * Settles what a search reads for one file: its own bytes, other bytes, or nothing. A
 * preprocessor, when set, is the sole candidate: a path its globs turn away keeps its own bytes,
 * and decompression is not tried. Otherwise, with compressed search on, the path's ending picks a
 * decoder, which works on the bytes in memory or hands the path to an external program. The
 * decoder's status then becomes the kind of replacement.
 */
#include "libface/grep/read/file_replacement.h"

#include <string>

#include "libface/grep/read/compressed_endings.h"
#include "libface/grep/read/decompression.h"
#include "libface/grep/read/preprocessor.h"
#include "store/paths/path_filters.h"
#include "system/path_diagnostic.h"

namespace prask::grep {
namespace {

// The per-file line of a decoding stopped at the bound.
constexpr std::string_view kTooLargeText = "decompressed content exceeds 268435456 bytes; file not searched";
// The message spells the bound out in digits, so a change to kDecodedSizeBound alone stops the
// build here.
static_assert(kDecodedSizeBound == 268435456);

bool preprocessorTakes(const ReadOptions& options, std::string_view display_path) {
    // Exclusion wins when a path matches both lists; an empty include list takes every path that
    // is not excluded.
    if (store::anyGlobMatches(options.preprocessor_exclude, display_path)) return false;
    return options.preprocessor_include.empty() || store::anyGlobMatches(options.preprocessor_include, display_path);
}

DecodedContent decode(Decompressor decompressor, std::string_view bytes, std::string_view command_path) {
    switch (decompressor) {
        case Decompressor::Gzip:
            return decodeGzip(bytes, kDecodedSizeBound);
        case Decompressor::Zlib:
            return decodeZlib(bytes, kDecodedSizeBound);
        case Decompressor::Zstd:
            return decodeZstd(bytes, kDecodedSizeBound);
        case Decompressor::Xz:
            return decodeXz(bytes, kDecodedSizeBound);
        case Decompressor::None:
            return {};
        case Decompressor::Lzma:
        case Decompressor::Bzip2:
        case Decompressor::Lz4:
        case Decompressor::Brotli:
        case Decompressor::Compress:
            break;
    }
    // These formats ignore `bytes`: the program opens command_path itself and reads the file as it
    // is at that moment.
    return runDecompressorCommand(decompressorProgram(decompressor), command_path, kDecodedSizeBound);
}

}  // namespace

ReplacedBytes replaceFileBytes(const ReadOptions& options, std::string_view bytes, std::string_view command_path,
                               std::string_view display_path) {
    if (options.preprocessor) {
        if (!preprocessorTakes(options, display_path)) return {};
        return runPreprocessor(*options.preprocessor, command_path, options.had_error);
    }
    if (!options.search_compressed) return {};
    Decompressor decompressor = decompressorForPath(command_path);
    if (decompressor == Decompressor::None) return {};
    DecodedContent content = decode(decompressor, bytes, command_path);
    switch (content.status) {
        case DecodeStatus::Decoded:
            return {Replacement::Replaced, std::move(content.bytes)};
        case DecodeStatus::Failed:
            // Damaged content, or a plain file with a compressed ending, is searched as its own
            // bytes, and nothing is reported here.
            return {};
        case DecodeStatus::TooLarge:
            // The file is left unsearched, and said so, rather than searched
            // in part or as its compressed bytes.
            if (options.had_error != nullptr) options.had_error->exchange(1);
            emitPathDiagnostic(command_path, kTooLargeText);
            return {Replacement::Ended, {}};
    }
    return {};
}

}  // namespace prask::grep

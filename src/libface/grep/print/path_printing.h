// Path lists (files with a match, files without one, the walker's listing):
// each path is buffered in its worker's output and flushed to the sink in
// blocks, or queued for the walk's owner when the walk prints in order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "libface/grep/print/output_sink.h"
#include "libface/grep/search_settings.h"

namespace prask::grep {

inline constexpr size_t kPathFlushBytes = 65536;

// What one walker worker holds for printing paths.
struct PathOutput {
    OutputSink* sink = nullptr;
    std::string buffer;
    uint64_t escape_bytes = 0;  // colour and hyperlink bytes in buffer
    uint64_t printed_paths = 0;
    uint64_t searched_files = 0;  // counted with stats on
    bool ordered_output = false;
    std::vector<DeferredOutput> deferred;
    bool color = false;
    std::string_view path_color;
};

// Appends path and terminator (queues the path alone when the walk prints in
// order), wrapped in a hyperlink when links are on and coloured when colour
// is on and path_color is not empty. Flushes from 64 KiB on.
void printPathTerminated(PathOutput& out, std::string_view path, std::string_view terminator);

// Hands the buffered paths to the sink as bytes of no file.
void flushPathOutput(PathOutput& out);

// The path with every '/' replaced by `separator`; the path itself (no copy)
// when it holds none. `storage` holds a rewritten path.
std::string_view rewritePathSeparator(std::string& storage, std::string_view path, std::string_view separator);

// A file with no bytes: in files-without-match mode its path is printed, and
// with stats on it counts as searched.
void reportEmptyBuffer(PathOutput& out, const SearchSettings& settings, std::string_view path);

}  // namespace prask::grep

/*
 * Collects paths in a worker's PathOutput and hands them to its sink in blocks. In ordered mode a
 * path only joins the deferred queue, without colour, link or terminator, and is not counted in
 * printed_paths. Otherwise it goes to the buffer, which stays there until it reaches the
 * threshold, so a last flushPathOutput call is needed.
 */
#include "libface/grep/print/path_printing.h"

#include "front/hyperlink_render.h"
#include "libface/grep/print/line_writers.h"
#include "libface/grep/print/printer_state.h"

namespace prask::grep {

void printPathTerminated(PathOutput& out, std::string_view path, std::string_view terminator) {
    if (out.ordered_output) {
        out.deferred.push_back(DeferredOutput{std::string(path), {}, 0, OutputKind::File});
        return;
    }
    std::string storage;
    std::string_view shown = hyperlinkAnchoredText(storage, path);
    bool colored = out.color && !out.path_color.empty();
    if (colored) out.buffer += out.path_color;
    out.buffer += shown;
    if (colored) out.buffer += kColorReset;
    out.buffer += terminator;
    // Counts only what is added around the path, not the terminator: a 5-byte colour with a 4-byte
    // reset and no link adds 9.
    out.escape_bytes += shown.size() - path.size() + (colored ? out.path_color.size() + kColorReset.size() : 0);
    ++out.printed_paths;
    if (out.buffer.size() >= kPathFlushBytes) flushPathOutput(out);
}

void flushPathOutput(PathOutput& out) {
    if (out.buffer.empty()) return;
    // Without a sink the buffered bytes are dropped.
    if (out.sink != nullptr) writeFileOutput(*out.sink, OutputKind::NoFile, out.buffer, out.escape_bytes);
    out.buffer.clear();
    out.escape_bytes = 0;
}

std::string_view rewritePathSeparator(std::string& storage, std::string_view path, std::string_view separator) {
    if (path.find('/') == std::string_view::npos) return path;
    // path must not view storage, which is cleared before path is read; the result is valid only
    // while storage is unchanged.
    storage.clear();
    for (char byte : path) {
        if (byte == '/')
            storage += separator;
        else
            storage += byte;
    }
    return storage;
}

void reportEmptyBuffer(PathOutput& out, const SearchSettings& settings, std::string_view path) {
    if (settings.output_mode == OutputMode::FilesWithoutMatch)
        printPathTerminated(out, path, pathTerminator(settings));
    if (settings.stats) ++out.searched_files;
}

}  // namespace prask::grep

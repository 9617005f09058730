/*
 * Settles a buffer already known to hold no match, without running the matcher. Only the
 * files-without-match mode produces output, and it returns before the statistics; other modes
 * touch the counters only when stats are on.
 */
#include "libface/grep/search/no_match_report.h"

#include <algorithm>
#include <optional>

#include "libface/grep/print/output_sink.h"
#include "libface/grep/print/printer_state.h"
#include "libface/grep/search/binary_detection.h"

namespace prask::grep {

void reportNoMatch(const NoMatchReport& report, std::string_view path, std::string_view buffer) {
    const SearchSettings& settings = *report.settings;
    const std::optional<uint64_t> nul =
        detectsBinary(report.binary_detection, settings) ? findNul(buffer, 0) : std::nullopt;
    if (settings.output_mode == OutputMode::FilesWithoutMatch) {
        // A NUL far into a buffer that one multi-line search reads whole does
        // not make it binary.
        const bool late_in_text = nul && searchesWholeBuffer(*report.matcher, settings) &&
                                  *nul >= std::min<uint64_t>(buffer.size(), 65536);
        // In a buffer shorter than 65536 bytes every NUL lies below the buffer's size, so none
        // counts as late there.
        if (nul && !late_in_text) {
            countSkippedFile(*report.paths->sink);
            return;
        }
        printPathTerminated(*report.paths, path, pathTerminator(settings));
        return;
    }
    if (!settings.stats) return;
    report.counters->searches += 1;
    report.counters->bytes_searched += nul ? binaryStopPoint(buffer, *nul) : buffer.size();
}

}  // namespace prask::grep

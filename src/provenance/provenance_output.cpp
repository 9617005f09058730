/*
 * Builds the rows in a caller's string and sends the notes and the summary to the diagnostics
 * channel. A row takes one of three shapes: a JSON object, a path line followed by context, or a
 * drift line. The last two are chosen by whether the phrase was verified and has a path. Row
 * writers report a lack of memory by throwing, whereas the record at the end turns it into an
 * empty string.
 */
#include "provenance/provenance_output.h"

#include <new>

#include "common/json.h"
#include "common/quoted_text.h"
#include "front/path_line.h"
#include "system/diagnostics.h"

namespace prask {
namespace {

// Turns the error code into an exception, so callers can append field after field without testing
// each.
void appendUint(std::string& out, uint64_t value) {
    if (appendJsonUint(out, value) != Error::None) throw std::bad_alloc();
}

std::string decimal(uint64_t value) { return std::to_string(value); }

void writeJsonRow(std::string& out, std::string_view phrase, std::optional<std::string_view> path,
                  const PhraseCheck& check, uint64_t occurrences) {
    out += "{\"text\":";
    appendJsonText(out, phrase);
    out += ",\"occurrences\":";
    appendUint(out, occurrences);
    out += ",\"source\":";
    // The source does not depend on the check: a drifted phrase with a file still names it, and
    // only its line is null.
    if (path) appendJsonText(out, *path);
    else out += "null";
    if (check.verified) {
        out += ",\"verified\":true,\"line\":";
        appendUint(out, check.line);
        out += "}\n";
    } else {
        out += ",\"verified\":false,\"line\":null}\n";
    }
}

// Writes one indented line per piece between line feeds. "a\nb" gives two lines, "a\n" gives "a"
// and then a line of the indent alone, and an empty span gives just that indent line.
void writeContextLines(std::string& out, std::string_view span) {
    for (;;) {
        const size_t feed = span.find('\n');
        out += "    ";
        // Without a further line feed `feed` is npos and substr takes all that is left; the test
        // below then ends the loop before npos + 1 could wrap to 0.
        const std::string_view line = span.substr(0, feed);
        // A line that needs quoting is written in quoted form, after the same indent.
        if (textNeedsQuoting(line)) {
            appendGitQuoted(out, line);
        } else {
            out += line;
        }
        out += '\n';
        if (feed == std::string_view::npos) return;
        span.remove_prefix(feed + 1);
    }
}

}  // namespace

void writeProvenanceRow(std::string& out, bool json, std::string_view phrase, std::optional<std::string_view> path,
                        const PhraseCheck& check, uint64_t occurrences) {
    if (json) {
        writeJsonRow(out, phrase, path, check, occurrences);
        return;
    }
    // The path is tested too because it is dereferenced here; a check without one falls through to
    // the drift line.
    if (check.verified && path) {
        out += formatPathLine(*path, check.line);
        out += '\n';
        // The context bounds are byte offsets into the file, with the end exclusive: 10 and 25
        // take 15 bytes.
        writeContextLines(out, check.file_bytes.substr(check.context_start, check.context_end - check.context_start));
        return;
    }
    out += "(drift) ";
    if (path) {
        std::string storage;
        out += formatRowPath(storage, *path);
    } else {
        out += "(not in corpus)";
    }
    out += "  ";
    appendJsonStringFast(out, phrase);
    out += '\n';
}

void writeStalenessNote(uint64_t count) {
    emitDiagnostic({"provenance: ", decimal(count),
                    " file(s) changed since the shelf was built \xE2\x80\x94 `kinset index --shelf` refreshes\n"});
}

void writeLocateBoundNote(uint64_t count) {
    emitDiagnostic({"provenance: ", decimal(count),
                    " phrase(s) counted as drifted: the codex shelf marks too few rows to locate them in bounded time "
                    "\xE2\x80\x94 `kinset index --shelf` rebuilds it\n"});
}

void writeProvenanceSummary(const ProvenanceTally& tally) {
    std::string ms;
    // A time that cannot be formatted costs only its own figure; the counts are still reported.
    if (appendJsonFloat(ms, tally.load_parse_ms) != Error::None) ms = "?";
    emitDiagnostic({"provenance: ", decimal(tally.located), " phrase(s) located \xC2\xB7 ", decimal(tally.drifted),
                    " drifted \xC2\xB7 ", decimal(tally.skipped), " skipped (escape/<", decimal(tally.min_phrase),
                    "B) \xC2\xB7 ", decimal(tally.shelf_files), " files in shelf \xC2\xB7 load+parse ", ms,
                    " ms\n"});
}

// Any failure gives an empty string rather than half a record, which the caller can test for
// before emitting it.
std::string formatProvenanceRecord(const ProvenanceTally& tally) {
    try {
        std::string record;
        record.reserve(140);
        record += "{\"verb\":";
        if (appendJsonString(record, "provenance") != Error::None) return {};
        // Each key brings its leading comma, so these fields must follow the verb, which opens the
        // object without one.
        const std::pair<std::string_view, uint64_t> counts[] = {{",\"located\":", tally.located},
                                                                {",\"drifted\":", tally.drifted},
                                                                {",\"skipped\":", tally.skipped},
                                                                {",\"min_phrase\":", tally.min_phrase},
                                                                {",\"shelf_files\":", tally.shelf_files}};
        for (const auto& [key, value] : counts) {
            record += key;
            appendUint(record, value);
        }
        record += ",\"load_parse_ms\":";
        if (appendJsonFloat(record, tally.load_parse_ms) != Error::None) return {};
        record += "}\n";
        return record;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace prask

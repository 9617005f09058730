/*
 * Builds the printed bytes of lines, counts, paths and notes by appending to the output string in
 * PrinterState. A line goes through writeLinePrefix, which may leave a hyperlink open, and then
 * writeLineBody, which hands over-long text to writeLongLine and closes the link ahead of the
 * terminator. The per-match and only-matching forms repeat the prefix for each match and ask
 * outputBudgetExhausted before each line. Colour and link bytes are added to escape_bytes as they
 * are written, because the budget check subtracts them from the output's size.
 */
#include "libface/grep/print/line_writers.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "front/stdout_layer.h"
#include "libface/grep/print/line_spans.h"
#include "libface/grep/print/replacement.h"

namespace prask::grep {
namespace {

void appendNumber(std::string& out, uint64_t number) {
    // The largest uint64_t has 20 digits, so to_chars cannot run out of room and its error code
    // needs no check.
    char digits[24];
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
}

std::string_view trimmedStart(std::string_view text) {
    size_t skip = 0;
    while (skip < text.size() && (text[skip] == ' ' || text[skip] == '\t')) ++skip;
    return text.substr(skip);
}

bool linksOn(const PrinterState& state) { return state.links != nullptr && state.links->enabled != 0; }

uint64_t lineOffset(const PrinterState& state, std::string_view line) {
    return state.buffer_start == nullptr ? 0 : static_cast<uint64_t>(line.data() - state.buffer_start);
}

// The preview cut: at most max_columns bytes, moved back off UTF-8
// continuation bytes when the line goes on, down to 0 at worst.
size_t previewLength(std::string_view text, uint64_t max_columns) {
    size_t length = static_cast<size_t>(std::min<uint64_t>(max_columns, text.size()));
    // text[length] is in range because the cut lies inside the text. In "abc" plus the two bytes
    // C3 A9 with max_columns 4, text[4] is A9, so the length drops to 3 and the character is left
    // out whole.
    if (max_columns < text.size())
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return length;
}

void writeMoreNote(std::string& out, uint64_t total, uint64_t beyond) {
    if (total == 0) {
        out += " [... omitted end of long line]";
        return;
    }
    out += " [... ";
    appendNumber(out, beyond);
    out += beyond == 1 ? " more match]" : " more matches]";
}

}  // namespace

void closeLink(PrinterState& state) {
    if (!state.link_open) return;
    state.link_open = false;
    state.output += kLinkCloser;
    state.escape_bytes += kLinkCloser.size();
}

void writeStyled(PrinterState& state, std::string_view color, std::string_view text) {
    if (state.color && !color.empty()) {
        state.output += color;
        state.output += text;
        state.output += kColorReset;
        state.escape_bytes += color.size() + kColorReset.size();
        return;
    }
    state.output += text;
}

void openPathLink(PrinterState& state, std::string_view path, uint64_t line, uint64_t column, bool path_only) {
    if (state.link_open || !linksOn(state)) return;
    // The cache is keyed on the address and length of the path view, not its bytes, so repeated
    // lines of one file skip the preparation; a path's bytes must not change in place between
    // calls.
    if (!state.link_cache || state.link_cache->path.data() != path.data() || state.link_cache->path.size() != path.size())
        state.link_cache = prepareFileLink(*state.links, path, false);
    if (path_only && state.link_cache->has_control) return;
    size_t before = state.output.size();
    // Callers pass 0 for no line or column, which becomes 1 in the link.
    appendLinkOpening(state.output, *state.link_cache, std::max<uint64_t>(line, 1), std::max<uint64_t>(column, 1));
    state.escape_bytes += state.output.size() - before;
    state.link_open = true;
}

size_t writePathField(PrinterState& state, std::string_view path, std::string_view separator) {
    // With no link open the path gets one of its own, closed right after it. Inside a link that is
    // already open the path is only styled, and closing is left to whoever opened that link.
    if (!state.link_open) {
        openPathLink(state, path, 0, 0, true);
        bool opened = state.link_open;
        writeStyled(state, state.settings.path_color, path);
        if (opened) closeLink(state);
    } else {
        writeStyled(state, state.settings.path_color, path);
    }
    size_t before_separator = state.output.size();
    if (state.settings.null)
        state.output += '\0';
    else
        writeStyled(state, state.settings.separator_color, separator);
    return before_separator;
}

void writeLinePrefix(PrinterState& state, std::string_view path, uint64_t line_number, uint64_t column,
                     uint64_t byte_offset, bool is_match) {
    const SearchSettings& settings = state.settings;
    std::string_view separator = is_match ? settings.match_field_separator : settings.context_field_separator;
    bool prefix_link = false;
    if (linksOn(state) && state.links->scope != LinkScope::Path &&
        (state.with_path || settings.line_number || settings.byte_offset)) {
        bool was_open = state.link_open;
        // The control-byte rule applies only if the path is printed: a prefix of numbers alone is
        // linked all the same.
        openPathLink(state, path, line_number, column, state.with_path);
        prefix_link = !was_open && state.link_open;
    }
    // Where a prefix-scope link ends: after the last field, before its separator.
    size_t link_end = state.output.size();
    if (state.with_path) link_end = writePathField(state, path, separator);
    if (settings.line_number) {
        std::string digits;
        appendNumber(digits, line_number);
        writeStyled(state, settings.line_color, digits);
        link_end = state.output.size();
        writeStyled(state, settings.separator_color, separator);
    }
    if (settings.column && column != 0) {
        std::string digits;
        appendNumber(digits, column);
        writeStyled(state, settings.column_color, digits);
        link_end = state.output.size();
        state.output += separator;
    }
    if (settings.byte_offset) {
        appendNumber(state.output, byte_offset);
        link_end = state.output.size();
        state.output += separator;
    }
    // The last separator is already in the output, so the closer is inserted at link_end instead
    // of appended: in "a.c:12:" it lands after 12. A link that was open before this call is not
    // touched, and with any other scope the link stays open for the body.
    if (prefix_link && state.links->scope == LinkScope::Prefix && state.link_open) {
        state.link_open = false;
        state.output.insert(link_end, kLinkCloser);
        state.escape_bytes += kLinkCloser.size();
    }
}

void writeLongLine(PrinterState& state, std::string_view text, bool is_match, std::span<const uint64_t> spans,
                   uint64_t match_count) {
    const SearchSettings& settings = state.settings;
    // Matches are looked for only when a setting makes use of them and the caller gave no starts,
    // which spares a search of the long line.
    bool collect = spans.empty() && (settings.replacement || settings.column || settings.stats ||
                                     settings.per_match || state.color);
    if (settings.max_columns_preview) {
        size_t preview = previewLength(text, settings.max_columns);
        bool colored = spans.empty() && !settings.replacement && state.color;
        uint64_t total = 0;
        uint64_t beyond = 0;
        if (colored) {
            // Only spans inside the preview are kept: at most max_columns of them.
            std::vector<MatchSpan> shown;
            forEachLineMatch(state, text, [&](MatchSpan span) {
                ++total;
                // With a preview of 10 bytes, matches 8 to 12 and 15 to 17 give one shown span, 8
                // to 10, with total 2 and beyond 1. The clipping keeps the substr calls below
                // inside the preview.
                if (span.start < preview)
                    shown.push_back({span.start, std::min<uint64_t>(span.end, preview)});
                else
                    ++beyond;
                return true;
            });
            size_t at = 0;
            for (MatchSpan span : shown) {
                state.output += text.substr(at, span.start - at);
                writeStyled(state, settings.match_color, text.substr(span.start, span.end - span.start));
                at = span.end;
            }
            state.output += text.substr(at, preview - at);
        } else {
            state.output += text.substr(0, preview);
            if (!spans.empty()) {
                total = spans.size();
                beyond = static_cast<uint64_t>(std::count_if(spans.begin(), spans.end(),
                                                             [&](uint64_t start) { return start >= preview; }));
            } else if (collect) {
                forEachLineMatch(state, text, [&](MatchSpan span) {
                    ++total;
                    if (span.start >= preview) ++beyond;
                    return true;
                });
            }
        }
        writeMoreNote(state.output, match_count != 0 ? match_count : total, beyond);
        return;
    }
    uint64_t count = match_count;
    // The cheapest source wins: the caller's count, then its starts, then a search of the line.
    if (count == 0) count = !spans.empty() ? spans.size() : collect ? countLineSpans(state, text) : 0;
    if (count == 0 || settings.only_matching) {
        state.output += is_match ? "[Omitted long matching line]" : "[Omitted long context line]";
        return;
    }
    state.output += "[Omitted long line with ";
    appendNumber(state.output, count);
    state.output += " matches]";
}

void writeLineBody(PrinterState& state, std::string_view text, bool is_match, std::span<const uint64_t> spans,
                   bool had_terminator, uint64_t match_count) {
    const SearchSettings& settings = state.settings;
    std::vector<uint64_t> shifted;
    if (settings.trim) {
        std::string_view trimmed = trimmedStart(text);
        uint64_t dropped = text.size() - trimmed.size();
        text = trimmed;
        // Starts refer to the text before trimming: with 2 blanks dropped, a start of 5 becomes 3,
        // and one inside the blanks becomes 0.
        for (uint64_t start : spans) shifted.push_back(start > dropped ? start - dropped : 0);
        spans = shifted;
    }
    // The terminator counts as one byte: with max_columns 10, a 10-byte line is too long if
    // terminated (11) and fits if not.
    if (settings.max_columns != 0 && text.size() + (had_terminator ? 1 : 0) > settings.max_columns) {
        writeLongLine(state, text, is_match, spans, match_count);
    } else if (is_match && state.color && !settings.replacement) {
        std::string_view body = withoutTrailingCr(settings, text);
        size_t at = 0;
        // The text is passed with its CRs, since forEachLineMatch drops them itself and needs the
        // original end to recognise the buffer's last line.
        forEachLineMatch(state, text, [&](MatchSpan span) {
            state.output += body.substr(at, span.start - at);
            writeStyled(state, settings.match_color, body.substr(span.start, span.end - span.start));
            at = span.end;
            return true;
        });
        state.output += body.substr(at);
    } else {
        // Plain text keeps its CR, so a single LF or NUL restores the input's line ending; the
        // shared ending below serves the other branches and a line that had no terminator.
        state.output += text;
        if (had_terminator) {
            closeLink(state);
            state.output += settings.null_data ? '\0' : '\n';
            return;
        }
    }
    closeLink(state);
    state.output += lineTerminator(settings);
}

uint64_t writePerMatchLines(PrinterState& state, std::string_view path, const PrintedLine& line) {
    std::vector<uint64_t> starts;
    if (state.settings.replacement && state.capture != nullptr) {
        starts = replaceLineMatches(state, *state.settings.replacement, line.text).starts;
    } else {
        forEachLineMatch(state, line.text, [&](MatchSpan span) {
            starts.push_back(span.start);
            return true;
        });
    }
    uint64_t offset = lineOffset(state, line.text);
    for (uint64_t start : starts) {
        if (outputBudgetExhausted(state)) break;
        // For a line at offset 100, a match starting at 8 gets column 9 and byte offset 108.
        writeLinePrefix(state, path, line.number, start + 1, offset + start, line.is_match);
        writeLineBody(state, line.text, line.is_match, {}, line.had_terminator, 0);
    }
    // Starts left unprinted by the budget are included.
    return starts.size();
}

uint64_t writeOnlyMatching(PrinterState& state, std::string_view path, const PrintedLine& line) {
    const SearchSettings& settings = state.settings;
    uint64_t offset = lineOffset(state, line.text);
    uint64_t written = 0;
    // Returns false once the budget is used up; the visitors below pass that on, which ends the
    // visit over the line's matches.
    auto writeOne = [&](uint64_t start, auto&& writeBody) {
        if (outputBudgetExhausted(state)) return false;
        writeLinePrefix(state, path, line.number, start + 1, offset + start, line.is_match);
        writeBody();
        closeLink(state);
        state.output += lineTerminator(settings);
        ++written;
        return true;
    };
    if (settings.replacement && state.capture != nullptr) {
        std::string expansion;
        forEachReplacedMatch(state, line.text, [&](CaptureHit hit, bool replaced, std::span<const int64_t> slots) {
            if (!replaced) return true;
            return writeOne(hit.start, [&] {
                // The string is shared by the line's matches, so the previous expansion is cleared
                // first.
                expansion.clear();
                expandReplacement(*state.capture, expansion, *settings.replacement, line.text, slots);
                state.output += settings.trim ? trimmedStart(expansion) : std::string_view(expansion);
            });
        });
        return written;
    }
    // An accepted empty match prints as an empty part, as it counts.
    forEachLineMatch(state, line.text, [&](MatchSpan span) {
        return writeOne(span.start, [&] {
            std::string_view matched = line.text.substr(span.start, span.end - span.start);
            if (settings.trim) matched = trimmedStart(matched);
            if (settings.max_columns != 0 && matched.size() > settings.max_columns) {
                // One known start at 0 keeps writeLongLine from searching the cut-out text again.
                // A preview then ends in " [... 0 more matches]" as long as it holds at least one
                // byte.
                const uint64_t whole[] = {0};
                writeLongLine(state, matched, line.is_match, whole, 0);
            } else {
                writeStyled(state, settings.match_color, matched);
            }
        });
    });
    return written;
}

uint64_t writeCountLine(PrinterState& state, std::string_view path, uint64_t count) {
    // The count goes back to the caller even when no line is written.
    if (count == 0 && !state.settings.include_zero) return count;
    if (state.with_path) writePathField(state, path, ":");
    appendNumber(state.output, count);
    state.output += lineTerminator(state.settings);
    return count;
}

void printPathLine(PrinterState& state, std::string_view path) {
    openPathLink(state, path, 0, 0, true);
    writeStyled(state, state.settings.path_color, path);
    closeLink(state);
    state.output += pathTerminator(state.settings);
}

void writeContextSeparator(PrinterState& state) {
    if (!state.settings.context_separator) return;
    state.output += *state.settings.context_separator;
    state.output += lineTerminator(state.settings);
}

void writeBinaryWarning(PrinterState& state, std::string_view path, bool with_filename, uint64_t nul_offset) {
    if (with_filename) {
        std::string storage;
        std::string_view shown = hyperlinkAnchoredText(storage, path);
        state.output += shown;
        // The difference in length is what the link adds, so the path itself stays counted as
        // visible. storage has to live until the bytes are appended, as shown may point into it.
        state.escape_bytes += shown.size() - path.size();
        state.output += ": ";
    }
    state.output += "WARNING: stopped searching binary file after match (found \"\\0\" byte around offset ";
    appendNumber(state.output, nul_offset);
    state.output += ')';
    state.output += state.settings.null_data ? '\0' : '\n';
}

// Measures the bytes already written plus this state's output, both without escapes. With cap 100,
// written 80, exempt 10 and an output of 40 bytes of which 5 are escapes, the total is 115, less
// 10 is 105, so no room is left; with an output of 30 bytes it is 95 and another line may follow.
bool outputBudgetExhausted(const PrinterState& state) {
    uint64_t cap = outputBudget.cap.load();
    if (cap == 0) return false;
    uint64_t visible = state.output.size() > state.escape_bytes ? state.output.size() - state.escape_bytes : 0;
    uint64_t written = outputBudget.written.load();
    // Saturates rather than wraps, since a wrapped total would look like free room.
    uint64_t total = written > UINT64_MAX - visible ? UINT64_MAX : written + visible;
    uint64_t exempt = outputBudget.exempt.load();
    if ((exempt > total ? 0 : total - exempt) < cap) return false;
    outputBudget.truncated.store(1);
    return true;
}

}  // namespace prask::grep

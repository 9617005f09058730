/*
 * Prints a buffer's lines as matches without running the matcher. selectsEveryLine has to hold
 * first, since printEveryLine does not look at the pattern. printEveryLine counts the terminators
 * once to size the output, then writePlainLines copies straight into it when no decoration is
 * wanted, and the loop through the line writers handles the rest. Both loops advance the same
 * start and printed, so the second takes over where the first stopped, which is how a last line
 * without terminator gets printed.
 */
#include "libface/grep/search/every_line_print.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "libface/grep/print/line_writers.h"

namespace prask::grep {
namespace {

// Starts at one digit so that 0 has a width too; 1000 takes three divisions and gives 4.
size_t digitsOf(uint64_t number) {
    size_t digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

// Without colour, hyperlinks or reshaped bodies a line prints as the same
// path field, its numbers and its bytes with their terminator.
bool printsPlain(const PrinterState& state) {
    const SearchSettings& s = state.settings;
    return !state.color && (state.links == nullptr || state.links->enabled == 0) && !s.trim && s.max_columns == 0;
}

// Prints the lines from `start` that end in a terminator, as printsPlain
// allows, straight into the output sized once for `lines` lines at most;
// leaves `start` and `printed` after the last one printed.
void writePlainLines(PrinterState& state, std::string_view path, std::string_view buffer, size_t lines,
                     size_t& start, uint64_t& printed) {
    const SearchSettings& s = state.settings;
    const char terminator = s.null_data ? '\0' : '\n';
    const std::string_view separator = s.match_field_separator;
    std::string path_field;
    if (state.with_path) {
        path_field = path;
        if (s.null)
            path_field += '\0';
        else
            path_field += separator;
    }
    // An upper bound for what precedes each line, using the widths of the largest line number and
    // offset: a 4-byte path field, a 1-byte separator and 120 lines give 4 + 3 + 1 = 8 bytes a
    // line.
    const size_t prefix = path_field.size() + (s.line_number ? digitsOf(lines) + separator.size() : 0) +
                          (s.byte_offset ? digitsOf(buffer.size()) + separator.size() : 0);
    std::string& out = state.output;
    const size_t before = out.size();
    out.resize_and_overwrite(before + buffer.size() + lines * prefix, [&](char* data, size_t size) {
        char* at = data + before;
        char* const last = data + size;
        auto put = [&](std::string_view bytes) {
            // Copies without a bounds check, so anything written per line must be covered by
            // prefix above.
            std::memcpy(at, bytes.data(), bytes.size());
            at += bytes.size();
        };
        while (start < buffer.size() && (s.max_count == 0 || printed < s.max_count)) {
            const void* found = std::memchr(buffer.data() + start, terminator, buffer.size() - start);
            if (found == nullptr) break;
            const auto end = static_cast<size_t>(static_cast<const char*>(found) - buffer.data());
            put(path_field);
            if (s.line_number) {
                at = std::to_chars(at, last, printed + 1).ptr;
                put(separator);
            }
            if (s.byte_offset) {
                at = std::to_chars(at, last, start).ptr;
                put(separator);
            }
            // The terminator prints as read.
            put(buffer.substr(start, end + 1 - start));
            start = end + 1;
            ++printed;
        }
        // The length counts from data, so output already held before this call stays part of the
        // string.
        return static_cast<size_t>(at - data);
    });
}

}  // namespace

bool selectsEveryLine(const SearchSettings& s, const CompiledMatcher& matcher) {
    const bool empty_pattern = matcher.is_regex ? !matcher.is_pcre2 && matcher.engine && matcher.patternText().empty()
                                                : matcher.needle.empty();
    const bool plain_lines = s.output_mode == OutputMode::PassthruLines || s.output_mode == OutputMode::LinesWithHeadings;
    // A max_count with after context is left out because lines past the limit would have to print
    // as context, while printEveryLine writes matches only.
    return empty_pattern && plain_lines && !matcher.whole_word && !s.word && !s.invert_match && !s.multi_line &&
           !s.only_matching && !s.per_match && !s.passthru && !s.column && !s.stats && !s.stop_after_run &&
           !s.replacement && (s.max_count == 0 || s.after_context == 0);
}

uint64_t printEveryLine(PrinterState& state, std::string_view path, std::string_view buffer) {
    const SearchSettings& s = state.settings;
    const char terminator = s.null_data ? '\0' : '\n';
    // The output grows once for the whole buffer: its bytes and a prefix a line.
    const auto lines = static_cast<size_t>(std::count(buffer.begin(), buffer.end(), terminator)) + 1;
    uint64_t printed = 0;
    size_t start = 0;
    if (printsPlain(state)) {
        writePlainLines(state, path, buffer, lines, start, printed);
    } else {
        // Only a reservation: colour and links can exceed it, and the string then grows as usual.
        const size_t prefix = (state.with_path ? path.size() + 1 : 0) + (s.line_number ? digitsOf(lines) + 1 : 0) +
                              (s.byte_offset ? digitsOf(buffer.size()) + 1 : 0) + 1;
        state.output.reserve(state.output.size() + buffer.size() + lines * prefix);
    }
    // After writePlainLines this prints at most the unterminated last line; if max_count stopped
    // that loop, the same test stops this one.
    while (start < buffer.size() && (s.max_count == 0 || printed < s.max_count)) {
        const void* found = std::memchr(buffer.data() + start, terminator, buffer.size() - start);
        const size_t end =
            found == nullptr ? buffer.size() : static_cast<size_t>(static_cast<const char*>(found) - buffer.data());
        writeLinePrefix(state, path, printed + 1, 0, start, true);
        writeLineBody(state, buffer.substr(start, end - start), true, {}, found != nullptr, 0);
        // Without a terminator, end is the buffer's size, so start passes it and the loop ends.
        start = end + 1;
        ++printed;
    }
    return printed;
}

}  // namespace prask::grep

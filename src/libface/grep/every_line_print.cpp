/*
 * Prints the lines of a buffer, up to the maximum count, without running a matcher.
 * selectsEveryLine tells whether an empty pattern and the settings allow that; printEveryLine then
 * walks the terminators, copying bytes directly when printsPlain holds and otherwise calling the
 * shared line writers. Output is appended to the state's buffer, and the number of lines printed
 * is returned.
 */
#include "libface/grep/every_line_print.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>

#include "libface/grep/line_writers.h"

namespace prask::grep {
namespace {

using store::OutputMode;

size_t digitsOf(uint64_t number) {
    size_t digits = 1;
    while (number >= 10) {
        number /= 10;
        ++digits;
    }
    return digits;
}

void appendField(std::string& out, uint64_t number, std::string_view separator) {
    char digits[24];
    // 24 characters hold the 20 digits of the largest uint64_t, so the conversion cannot run out
    // of room.
    auto result = std::to_chars(digits, digits + sizeof digits, number);
    out.append(digits, result.ptr);
    out += separator;
}

// Without colour, hyperlinks or reshaped bodies a line prints as the same
// path field, its numbers and its bytes with their terminator.
bool printsPlain(const PrinterState& state) {
    const SearchSettings& s = state.settings;
    return !state.color && (state.links == nullptr || state.links->enabled == 0) && !s.trim && s.max_columns == 0;
}

}  // namespace

// After-context is refused together with a maximum count, since lines past the last counted one
// would then have to print as context.
bool selectsEveryLine(const SearchSettings& s, const CompiledMatcher& matcher) {
    const bool empty_pattern = matcher.is_regex ? !matcher.is_pcre2 && matcher.engine && matcher.patternText().empty()
                                                : matcher.needle.empty();
    const bool plain_lines = s.output_mode == OutputMode::Lines || s.output_mode == OutputMode::Default;
    return empty_pattern && plain_lines && !matcher.whole_word && !s.word && !s.invert_match && !s.multi_line &&
           !s.only_matching && !s.per_match && !s.passthru && !s.column && !s.stats && !s.stop_after_run &&
           !s.replacement && (s.max_count == 0 || s.after_context == 0);
}

uint64_t printEveryLine(PrinterState& state, std::string_view path, std::string_view buffer) {
    const SearchSettings& s = state.settings;
    const char terminator = s.null_data ? '\0' : '\n';
    // One growth of the output for the whole buffer: its bytes and a prefix a line.
    const auto lines = static_cast<size_t>(std::count(buffer.begin(), buffer.end(), terminator)) + 1;
    // The widest numbers are assumed for every line: 120 lines reserve 3 digits and a separator
    // byte each. A longer separator only makes the string grow again.
    const size_t prefix = (state.with_path ? path.size() + 1 : 0) + (s.line_number ? digitsOf(lines) + 1 : 0) +
                          (s.byte_offset ? digitsOf(buffer.size()) + 1 : 0) + 1;
    state.output.reserve(state.output.size() + buffer.size() + lines * prefix);
    const bool plain = printsPlain(state);
    const std::string_view separator = s.match_field_separator;
    std::string path_field;
    if (plain && state.with_path) {
        path_field = path;
        if (s.null)
            path_field += '\0';
        else
            path_field += separator;
    }
    std::string& out = state.output;
    uint64_t printed = 0;
    size_t start = 0;
    while (start < buffer.size()) {
        const void* found = std::memchr(buffer.data() + start, terminator, buffer.size() - start);
        const size_t end =
            found == nullptr ? buffer.size() : static_cast<size_t>(static_cast<const char*>(found) - buffer.data());
        // A last line without a terminator goes to the writers even when plain, as copying end + 1
        // - start bytes would read past the buffer.
        if (plain && found != nullptr) {
            out += path_field;
            if (s.line_number) appendField(out, printed + 1, separator);
            if (s.byte_offset) appendField(out, start, separator);
            // The terminator prints as read.
            out.append(buffer.data() + start, end + 1 - start);
            start = end + 1;
            // The count is raised before the test, so a maximum of 0 is never met and means no
            // limit.
            if (++printed == s.max_count) break;
            continue;
        }
        writeLinePrefix(state, path, printed + 1, 0, start, true);
        writeLineBody(state, buffer.substr(start, end - start), true, {}, found != nullptr, 0);
        // With no terminator found, this passes the buffer's size and ends the loop; a buffer
        // ending in a terminator yields no extra empty line.
        start = end + 1;
        if (++printed == s.max_count) break;
    }
    return printed;
}

}  // namespace prask::grep

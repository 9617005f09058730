/*
 * Builds the text of a line whose matches are replaced by a template. replaceLineMatches lets
 * forEachReplacedMatch drive the scan, copies the untouched bytes before each hit and has
 * expandReplacement append the template, whose references go through groupOf and insertGroup. The
 * slots are offsets into the line, so both must belong to the same match.
 */
#include "libface/grep/print/replacement.h"

#include <charconv>

namespace prask::grep {
namespace {

bool isNameByte(unsigned char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
           byte == '_';
}

// An all-digit name is taken as a number and is not looked up as a name; 4294967296 overflows the
// 32-bit parse and gives no group.
std::optional<uint64_t> groupOf(const CaptureSearch& capture, std::string_view name) {
    bool digits = !name.empty();
    for (unsigned char byte : name) digits = digits && byte >= '0' && byte <= '9';
    if (!digits) return capture.groupNumber(name);
    uint32_t number = 0;
    auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return number;
}

void insertGroup(const CaptureSearch& capture, std::string& out, std::string_view name, std::string_view line,
                 std::span<const int64_t> slots) {
    std::optional<uint64_t> group = groupOf(capture, name);
    // In 64 bits: a 32-bit group number doubled must not wrap to a small slot.
    if (!group || *group >= slots.size() / 2) return;
    int64_t start = slots[2 * *group];
    int64_t end = slots[2 * *group + 1];
    if (start < 0 || end < start || static_cast<uint64_t>(end) > line.size()) return;
    out += line.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

}  // namespace

void expandReplacement(const CaptureSearch& capture, std::string& out, std::string_view replacement,
                       std::string_view line, std::span<const int64_t> slots) {
    size_t at = 0;
    while (at < replacement.size()) {
        char byte = replacement[at];
        if (byte != '$' || at + 1 == replacement.size()) {
            out += byte;
            ++at;
            continue;
        }
        char next = replacement[at + 1];
        if (next == '$') {
            out += '$';
            at += 2;
        } else if (next == '{') {
            size_t close = replacement.find('}', at + 2);
            size_t name_end = close == std::string_view::npos ? replacement.size() : close;
            std::string_view name = replacement.substr(at + 2, name_end - (at + 2));
            at = close == std::string_view::npos ? replacement.size() : close + 1;
            // Also reached by a template that ends in "${", where the unclosed name is empty.
            if (name.empty())
                out += '$';
            else
                insertGroup(capture, out, name, line, slots);
        } else if (isNameByte(static_cast<unsigned char>(next))) {
            size_t name_end = at + 1;
            // The longest run is the name: "$10" asks for group 10, while "${1}0" inserts group 1
            // followed by a 0.
            while (name_end < replacement.size() && isNameByte(static_cast<unsigned char>(replacement[name_end])))
                ++name_end;
            insertGroup(capture, out, replacement.substr(at + 1, name_end - (at + 1)), line, slots);
            at = name_end;
        } else {
            // Only the "$" is consumed, so the next byte gets its own round and "$-" comes out as
            // "$-".
            out += '$';
            ++at;
        }
    }
}

ReplacedLine replaceLineMatches(PrinterState& state, std::string_view replacement, std::string_view line) {
    ReplacedLine result;
    if (state.capture == nullptr) {
        result.text = line;
        return result;
    }
    // Line bytes before this offset are already dealt with. The scan resumes at the same offset,
    // so hit.start cannot fall below it and the subtraction cannot wrap.
    size_t copied = 0;
    forEachReplacedMatch(state, line, [&](CaptureHit hit, bool replaced, std::span<const int64_t> slots) {
        result.text += line.substr(copied, hit.start - copied);
        copied = hit.start;
        if (replaced) {
            result.starts.push_back(result.text.size());
            expandReplacement(*state.capture, result.text, replacement, line, slots);
            if (hit.start != hit.end) {
                copied = hit.end;
                return true;
            }
        }
        // An empty or rejected hit passes one line byte through, in step with the scan moving to
        // hit.start + 1. Empty matches at every position of "ab" with template "-" give "-a-b-",
        // or "-a-b" on the buffer's last line.
        if (hit.start < line.size()) {
            result.text += line[hit.start];
            copied = hit.start + 1;
        }
        return true;
    });
    result.text += line.substr(copied);
    return result;
}

}  // namespace prask::grep

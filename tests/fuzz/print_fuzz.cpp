// libFuzzer target for the grep-style printer's readers of outside input: the
// replacement template (with capture slots taken from the input) and the
// line writers over arbitrary lines (spans, long-line previews, only-matching).
// Besides crashes and sanitizer reports it checks:
// - an expansion is no longer than the template with every reference filled
//   by the whole line;
// - the accepted spans of a line lie inside it, in order, without overlap;
// - a preview never holds more than max_columns bytes of the line.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "libface/grep/print/line_spans.h"
#include "libface/grep/print/line_writers.h"
#include "libface/grep/print/replacement.h"
#include "pattern/matcher_builder.h"

namespace {

using namespace prask;
using namespace prask::grep;

class InputCaptures : public CaptureSearch {
public:
    uint64_t slotCount() const override { return 6; }
    bool findCaptures(std::string_view, uint64_t, std::span<int64_t>) override { return false; }
    std::optional<uint64_t> groupNumber(std::string_view name) const override {
        if (name == "a") return 1;
        if (name == "bb") return 2;
        return std::nullopt;
    }
};

void check(bool condition) {
    if (!condition) std::abort();
}

const CompiledMatcher& matcher() {
    static const CompiledMatcher built = [] {
        Result<CompiledMatcher> result = buildMatcher(MatcherOptions{.pattern = "a*|b\\w"});
        if (!result) std::abort();
        return std::move(*result);
    }();
    return built;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    size_t line_length = data[0] % (size - 7);
    std::string_view line = input.substr(7, line_length);
    std::string_view replacement = input.substr(7 + line_length);

    std::vector<int64_t> slots(6);
    for (size_t i = 0; i < 6; ++i) slots[i] = static_cast<int64_t>(data[i + 1] % (line.size() + 3)) - 1;
    InputCaptures capture;
    std::string expanded;
    expandReplacement(capture, expanded, replacement, line, slots);
    check(expanded.size() <= replacement.size() * (line.size() + 1));

    std::string buffer = std::string(line) + "\n" + std::string(line);
    PrinterState state;
    state.matcher = &matcher();
    state.buffer_start = buffer.data();
    state.buffer_end = buffer.data() + buffer.size();
    state.color = (data[1] & 1) != 0;
    state.settings.crlf = (data[1] & 2) != 0;
    state.settings.word = (data[1] & 4) != 0;
    state.settings.trim = (data[1] & 8) != 0;
    state.settings.max_columns = data[2] % 16;
    state.settings.max_columns_preview = (data[1] & 16) != 0;
    for (std::string_view text : {std::string_view(buffer).substr(0, line.size()),
                                  std::string_view(buffer).substr(line.size() + 1)}) {
        uint64_t previous_end = 0;
        for (MatchSpan span : collectLineSpans(state, text)) {
            check(span.start >= previous_end && span.start <= span.end && span.end <= text.size());
            previous_end = span.end;
        }
        state.output.clear();
        state.escape_bytes = 0;
        writeLineBody(state, text, true, {}, true, 0);
        writeOnlyMatching(state, "p", PrintedLine{text, 1, true, true});
        if (state.settings.max_columns != 0 && state.settings.max_columns_preview && !state.color && !state.settings.trim &&
            text.size() + 1 > state.settings.max_columns && text.size() >= state.settings.max_columns) {
            size_t note = state.output.find(" [... ");
            check(note != std::string::npos && note <= state.settings.max_columns);
        }
    }
    return 0;
}

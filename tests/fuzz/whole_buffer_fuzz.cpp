// libFuzzer target for the whole-buffer printer over arbitrary buffers (CR LF
// pairs, NUL data, empty lines, no final terminator) and settings, with
// patterns that cross lines or match empty. Besides crashes and sanitizer
// reports it checks:
// - a count of matches without a max count is the number of kept spans;
// - under invert_match the printed lines are as many as the count says;
// - no printing form selects more lines than the buffer has.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "libface/grep/whole/whole_buffer_lines.h"
#include "libface/grep/whole/whole_buffer_printer.h"
#include "libface/grep/whole/whole_buffer_spans.h"
#include "pattern/matcher_builder.h"

namespace {

using namespace prask;
using namespace prask::grep;

void check(bool condition) {
    if (!condition) std::abort();
}

const std::vector<CompiledMatcher>& matchers() {
    static const std::vector<CompiledMatcher> built = [] {
        std::vector<CompiledMatcher> list;
        for (const char* pattern : {"(?s)a.*?b", "\\n", "a*", "(?s)b.", "\\bab\\b", "x|\\r\\n", "^a|b$"}) {
            Result<CompiledMatcher> result = buildMatcher(MatcherOptions{.pattern = pattern, .use_pcre2 = true});
            if (!result) std::abort();
            list.push_back(std::move(*result));
        }
        return list;
    }();
    return built;
}

uint64_t print(const CompiledMatcher& matcher, const SearchSettings& settings, std::string_view buffer) {
    PrinterState state;
    state.matcher = &matcher;
    state.settings = settings;
    state.with_path = true;
    state.buffer_start = buffer.data();
    state.buffer_end = buffer.data() + buffer.size();
    return printWholeBuffer(state, "p", buffer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 5) return 0;
    const CompiledMatcher& matcher = matchers()[data[0] % matchers().size()];
    SearchSettings s;
    s.multi_line = true;
    s.crlf = (data[1] & 1) != 0;
    s.null_data = (data[1] & 2) != 0;
    s.word = (data[1] & 4) != 0;
    s.invert_match = (data[1] & 8) != 0;
    s.only_matching = (data[1] & 16) != 0;
    s.per_match = (data[1] & 32) != 0;
    s.passthru = (data[1] & 64) != 0;
    s.column = (data[1] & 128) != 0;
    s.before_context = data[2] % 3;
    s.after_context = (data[2] >> 2) % 3;
    s.max_columns = (data[2] >> 4) % 8;
    s.max_count = data[3] % 4;
    const OutputMode modes[] = {OutputMode::PassthruLines,      OutputMode::FilesWithMatch, OutputMode::FilesWithoutMatch,
                                OutputMode::CountLines, OutputMode::CountMatches,   OutputMode::LinesWithHeadings};
    s.output_mode = modes[data[4] % 6];
    const std::string buffer(reinterpret_cast<const char*>(data) + 5, size - 5);
    const uint64_t lines = countLines(buffer, s.null_data ? '\0' : '\n');

    const uint64_t result = print(matcher, s, buffer);
    if (s.output_mode == OutputMode::PassthruLines || s.output_mode == OutputMode::LinesWithHeadings) {
        if (!s.only_matching) check(result <= lines);
    }
    if (s.output_mode == OutputMode::CountMatches && !s.invert_match && s.max_count == 0)
        check(result == collectMatchSpans(matcher, s, buffer).size());
    if (s.invert_match && s.output_mode == OutputMode::CountLines) {
        SearchSettings printing = s;
        printing.output_mode = OutputMode::LinesWithHeadings;
        printing.passthru = false;
        check(print(matcher, printing, buffer) == result);
    }
    return 0;
}

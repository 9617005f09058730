#include "pattern/pattern_engine.h"

#include "pattern/pattern_parser.h"

namespace prask {

Result<std::unique_ptr<PatternEngine>> buildEngine(std::string_view text, const EngineOptions& options) {
    Result<SyntaxTree> tree = parsePattern(text, ParseOptions{.case_insensitive = options.case_insensitive,
                                                             .multi_line = options.multi_line,
                                                             .multi_line_soft = options.multi_line_soft,
                                                             .dot_all = options.dot_all,
                                                             .unicode = options.unicode,
                                                             .whole_word = options.whole_word,
                                                             .strip_cr = options.strip_cr,
                                                             .extended = options.extended});
    if (!tree) return fail(tree.error());
    return fail(Error::Unsupported);
}

}  // namespace prask

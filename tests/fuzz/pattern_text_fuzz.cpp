// libFuzzer target for the readers of pattern source text: literal escaping,
// the group scan and rewriter, the quantifier readers and the required-literal
// scan of PCRE2 patterns. Besides crashes and sanitizer reports it checks:
// - an escaped text, compiled by PCRE2, matches exactly that text;
// - a rewrite never exceeds its output limit;
// - a required literal is contained in every subject PCRE2 matches among a few
//   derived from the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "pattern/matcher_builder.h"
#include "pattern/pcre2_handles.h"
#include "pattern/text/pattern_rewrite.h"
#include "pattern/text/source_readers.h"

namespace {

using namespace prask;

Pcre2Code compile(std::string_view text, uint32_t options) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    return Pcre2Code(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), options, &error, &offset,
                                   nullptr));
}

bool matches(const Pcre2Code& code, std::string_view subject, uint32_t options) {
    Pcre2MatchData data(pcre2_match_data_create_from_pattern(code.get(), nullptr));
    Pcre2MatchContext context(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(context.get(), 100000);
    return pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, options,
                       data.get(), context.get()) >= 0;
}

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    Result<std::string> escaped = escapeRegexLiteral(text);
    require(escaped.has_value());
    Pcre2Code literal = compile(*escaped, 0);
    require(literal != nullptr);
    require(matches(literal, text, PCRE2_ANCHORED | PCRE2_ENDANCHORED));

    for (size_t p = 0; p <= text.size(); ++p) {
        Quantifier q = classifyQuantifier(text, p);
        require(q.end >= p && q.end <= text.size());
        require((q.kind == QuantifierKind::None) == (q.end == p));
    }

    if (std::optional<GroupTable> table = scanPatternGroups(text)) {
        PatternRewrite rewrite{text, std::move(*table), {}, {}, 0};
        Error error = rewritePatternText(rewrite, text, 0);
        require(error == Error::None || error == Error::Bail);
        require(rewrite.output.size() <= kRewriteLimit);
    }

    std::string required = pcre2RequiredLiteral(text);
    if (!required.empty()) {
        Pcre2Code code = compile(text, 0);
        if (code) {
            for (std::string_view subject : {text, std::string_view(required), text.substr(size / 2)}) {
                if (matches(code, subject, 0)) require(subject.find(required) != std::string_view::npos);
            }
        }
    }
    return 0;
}

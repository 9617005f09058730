/*
 * Turns matcher options into a ready matcher by one of three routes: a plain needle, the own
 * engine, or PCRE2 with the own engine as an optional line screen. The routes also derive search
 * aids, such as a literal that matches must contain; where an aid cannot be derived it is
 * generally left out and the matcher still works. The literal scanner reads PCRE2 pattern text
 * from left to right and gives up on what it cannot follow, since a wrong literal would hide real
 * matches. Allocation failures surface as OutOfMemory at the public entry, and PCRE2 compile
 * messages stay in a per-thread buffer.
 */
#include "pattern/matcher_builder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "common/bytes.h"
#include "pattern/prefilter/literal_set.h"
#include "pattern/text/pattern_rewrite.h"
#include "pattern/text/source_readers.h"

namespace prask {
namespace {

// The reason of the last failed PCRE2 compile on this thread.
thread_local std::array<char, 256> pcre2_error_text{};

bool isAsciiPunct(uint8_t b) {
    return (b >= 0x21 && b <= 0x2F) || (b >= 0x3A && b <= 0x40) || (b >= 0x5B && b <= 0x60) ||
           (b >= 0x7B && b <= 0x7E);
}

bool isOctalDigit(uint8_t b) { return b >= '0' && b <= '7'; }

// Constructs that change what the following bytes match, or end a match
// early, in ways a left-to-right reading of literal runs cannot follow:
// inline option settings ("(?i)", "(?x)", "(?-s:" ...), verbs ("(*ACCEPT)"),
// and quoted text ("\Q...\E", whose bytes are all literal).
bool hasUnreadableConstruct(std::string_view pattern) {
    for (size_t p = 0; p < pattern.size(); ++p) {
        char c = pattern[p];
        if (c == '\\') {
            if (p + 1 < pattern.size() && pattern[p + 1] == 'Q') return true;
            // Steps over the escaped byte, so that "\(" is not taken for the start of a group.
            ++p;
            continue;
        }
        if (c != '(' || p + 1 >= pattern.size()) continue;
        if (pattern[p + 1] == '*') return true;
        if (pattern[p + 1] != '?' || p + 2 >= pattern.size()) continue;
        uint8_t kind = byteAt(pattern, p + 2);
        // Group forms, comments, recursion and callouts; a '-' before a digit
        // is a relative recursion, before anything else an option.
        if (std::string_view(":=!><#|'PCR&(+").find(static_cast<char>(kind)) != std::string_view::npos) continue;
        // A digit here is a recursion into a numbered group, as in "(?1)", which leaves the
        // reading of later bytes unchanged.
        if (isAsciiDigit(kind)) continue;
        if (kind == '-' && p + 3 < pattern.size() && isAsciiDigit(byteAt(pattern, p + 3))) continue;
        return true;
    }
    return false;
}

// The position after the escape at p ('\\') and its argument, for escapes that
// stand for no literal byte we keep.
size_t skipEscape(std::string_view text, size_t p) {
    // The caller must make sure that a byte follows the backslash.
    uint8_t e = byteAt(text, p + 1);
    size_t q = p + 2;
    // Reads 0 past the end, which is no digit and no bracket, so the loops below stop there
    // without their own bounds checks.
    auto at = [&](size_t i) -> uint8_t { return i < text.size() ? byteAt(text, i) : 0; };
    auto through = [&](size_t from, char close) {
        size_t end = text.find(close, from);
        // An unclosed argument swallows the rest of the text, so none of it is mistaken for
        // literal bytes.
        return end == std::string_view::npos ? text.size() : end + 1;
    };
    switch (e) {
        case 'N':
        case 'P':
        case 'p':
        case 'o':
        case 'x':
            if (at(q) == '{') return through(q + 1, '}');
            // The limit p + 4 covers the backslash, the x and two digits: in "\x41b" the final b
            // is left to be read as a literal.
            if (e == 'x') {
                while (q < p + 4 && isHexDigit(at(q))) ++q;  // \xHH: up to two digits
            } else if ((e == 'p' || e == 'P') && at(q) != 0) {
                ++q;  // \pL: a one-letter property
            }
            return q;
        case 'c':
            return at(q) != 0 ? q + 1 : q;  // \cX: a control character
        case '0':
            while (q < p + 4 && isOctalDigit(at(q))) ++q;  // \0oo
            return q;
        case 'g':
        case 'k':
            if (at(q) == '{') return through(q + 1, '}');
            if (at(q) == '<') return through(q + 1, '>');
            if (at(q) == '\'') return through(q + 1, '\'');
            while (isAsciiDigit(at(q)) || at(q) == '-') ++q;
            return q;
        default:
            // Further digits belong to the escape, so the 2 of "\12" is not collected as literal
            // text. Other letters, such as the d of "\d", take no argument and end after two
            // bytes.
            if (e >= '1' && e <= '9') {
                while (isAsciiDigit(at(q))) ++q;
            }
            return q;
    }
}

// Collects runs of literal bytes at the top level of the pattern and returns the best run, or an
// empty string when nothing can be promised. Anything that may match varying text ends the current
// run: in "foo.*barbaz", the dot separates "foo" from "barbaz", and its quantifier is skipped
// along with it.
std::string scanRequiredLiteral(std::string_view pattern) {
    LiteralRunCollector collector;
    size_t p = 0;
    while (p < pattern.size()) {
        uint8_t c = byteAt(pattern, p);
        switch (c) {
            case '$':
            case '.':
            case '^':
                collector.endRun();
                p = skipQuantifier(pattern, p + 1);
                break;
            case '*':
            case '+':
            case '?':
            case '}':
                collector.endRun();
                ++p;
                break;
            case '{': {
                collector.endRun();
                size_t end = skipQuantifier(pattern, p);
                // If no quantifier was read here, one byte is stepped over, since otherwise the
                // loop would stay at the same brace forever.
                p = end > p ? end : p + 1;
                break;
            }
            case '(': {
                // The group is skipped whole, contents and quantifier: it may be optional, hold
                // alternatives or be a lookaround, so its bytes are not known to be in the match.
                collector.endRun();
                std::optional<size_t> close = findGroupClose(pattern, p);
                if (!close) return {};
                p = skipQuantifier(pattern, *close + 1);
                break;
            }
            case '[': {
                collector.endRun();
                std::optional<size_t> end = skipBracketClass(pattern, p);
                if (!end) return {};
                p = skipQuantifier(pattern, *end);
                break;
            }
            case '|':
                // With a top-level alternative, neither side is required: "foo|bar" matches
                // without "foo". Runs collected before the bar are dropped as well.
                return {};
            case '\\': {
                if (p + 1 >= pattern.size()) {
                    p = pattern.size();
                    break;
                }
                uint8_t e = byteAt(pattern, p + 1);
                uint8_t literal = e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
                // Only these escapes stand for one known byte, so "\." continues the run with a
                // dot. Others, such as "\d" or "\b", end it.
                if (e == 'n' || e == 't' || e == 'r' || e == ' ' || isAsciiPunct(e)) {
                    p = collectLiteralByte(collector, literal, pattern, p + 2);
                } else {
                    collector.endRun();
                    p = skipQuantifier(pattern, skipEscape(pattern, p));
                }
                break;
            }
            default:
                p = collectLiteralByte(collector, c, pattern, p + 1);
                break;
        }
    }
    collector.endRun();
    // Runs shorter than three bytes count as no literal.
    return collector.best.size() >= 3 ? std::move(collector.best) : std::string();
}

// A plain substring search that errs towards true: a named group "(?<name>" counts too, as does an
// escaped backslash followed by b. The one use below then merely treats empty lines as matching.
bool mentionsAssertion(std::string_view pattern) {
    return pattern.find("\\b") != std::string_view::npos || pattern.find("\\B") != std::string_view::npos ||
           pattern.find("(?!") != std::string_view::npos || pattern.find("(?<") != std::string_view::npos ||
           pattern.find("(?=") != std::string_view::npos;
}

// Reached only for case-sensitive fixed strings, so neither the regex flag nor the caseless flag
// is set here.
CompiledMatcher literalMatcher(const MatcherOptions& options) {
    CompiledMatcher matcher;
    matcher.needle = options.pattern;
    matcher.line_limit = options.line_limit;
    matcher.reserved = options.reserved;
    matcher.whole_word = options.whole_word;
    matcher.unicode = options.unicode;
    StoredPlan plan = planNeedle(options.pattern, readPlanPairsSetting());
    matcher.pair = plan.pair;
    matcher.has_pair = plan.has_pair;
    return matcher;
}

void copyFlags(CompiledMatcher& matcher, const MatcherOptions& options) {
    matcher.is_regex = true;
    matcher.line_limit = options.line_limit;
    matcher.reserved = options.reserved;
    matcher.case_insensitive = options.case_insensitive;
    matcher.whole_word = options.whole_word;
    matcher.unicode = options.unicode;
}

Result<CompiledMatcher> ownEngineMatcher(const MatcherOptions& options) {
    CompiledMatcher matcher;
    matcher.source_pattern = options.pattern;
    // Fixed strings come this way only when case is ignored; escaping makes the regex engine read
    // their metacharacters as plain bytes.
    if (options.fixed_strings) {
        Result<std::string> escaped = escapeRegexLiteral(options.pattern);
        if (!escaped) return fail(escaped.error());
        matcher.escaped_pattern = std::move(*escaped);
    }
    EngineOptions engine_options{.case_insensitive = options.case_insensitive,
                                 .unicode = options.unicode,
                                 .whole_word = options.whole_word,
                                 .force_bit_program = options.force_bit_program};
    Result<std::unique_ptr<PatternEngine>> engine = buildEngine(matcher.patternText(), engine_options);
    if (!engine) return fail(Error::Unsupported);
    matcher.engine = std::move(*engine);
    if (options.case_insensitive) {
        // The caseless search aids come from a case-sensitive build of the same
        // text; any failure here only leaves them out.
        try {
            Result<std::unique_ptr<PatternEngine>> sensitive =
                buildEngine(matcher.patternText(), EngineOptions{.unicode = options.unicode});
            if (sensitive) {
                CaselessAids aids = deriveCaselessAids((*sensitive)->required_literal, options.unicode);
                matcher.caseless_needle = std::move(aids.needle);
                matcher.case_variants = std::move(aids.variants);
            }
        } catch (const std::bad_alloc&) {
            // Catching the exception here keeps it from buildMatcher, which would turn the loss of
            // an optional aid into a failed build.
            matcher.caseless_needle.clear();
            matcher.case_variants.clear();
        }
    }
    copyFlags(matcher, options);
    return matcher;
}

// Builds the own-engine prefilter of a PCRE2 pattern: the pattern rewritten
// into what the own engine reads, compiled for line screening. Nothing when the
// pattern cannot be rewritten, when PCRE2's Unicode classes differ from the own
// engine's, or when the engine would pass every line anyway.
Result<std::unique_ptr<PatternEngine>> buildPcre2Prefilter(const MatcherOptions& options) {
    if (options.unicode && usesUnicodeDependentClasses(options.pattern)) return nullptr;
    std::optional<GroupTable> table = scanPatternGroups(options.pattern);
    if (!table) return nullptr;
    PatternRewrite rewrite{options.pattern, std::move(*table), {}, {}, 0};
    Error error = rewritePatternText(rewrite, options.pattern, 0);
    // Running out of memory is a real failure; any other rewrite error only means that there is no
    // prefilter, which a null pointer reports as success.
    if (error == Error::OutOfMemory) return fail(error);
    if (error != Error::None) return nullptr;
    // Whole-word matching is left out: the bare pattern accepts more lines than the wrapped one,
    // which suits a screen whose hits PCRE2 still has to confirm.
    EngineOptions engine_options{.case_insensitive = options.case_insensitive,
                                 .multi_line = true,
                                 .unicode = options.unicode};
    Result<std::unique_ptr<PatternEngine>> engine = buildEngine(rewrite.output, engine_options);
    if (!engine) {
        if (engine.error() == Error::OutOfMemory) return fail(Error::OutOfMemory);
        return nullptr;
    }
    if ((*engine)->matches_empty || (*engine)->always_matches) return nullptr;
    return std::move(*engine);
}

Result<CompiledMatcher> pcre2Matcher(const MatcherOptions& options) {
    uint32_t flags = 0;
    if (options.case_insensitive) flags |= PCRE2_CASELESS;
    // UCP gives "\w" and similar classes their Unicode meaning, and MATCH_INVALID_UTF lets
    // subjects hold malformed UTF-8 without the match call failing on them.
    if (options.unicode) flags |= PCRE2_UTF | PCRE2_UCP | PCRE2_MATCH_INVALID_UTF;
    std::string wrapped;
    if (options.whole_word) {
        // The wrapper adds 17 bytes, so 20 is enough to avoid a reallocation.
        wrapped.reserve(20 + options.pattern.size());
        // The non-capturing group keeps alternatives together: without it, "a|b" would test the
        // left boundary only for a and the right one only for b. It also leaves the pattern's
        // group numbers unchanged.
        wrapped.append("(?<!\\w)(?:").append(options.pattern).append(")(?!\\w)");
    }
    // A view into wrapped or into the options, so wrapped must stay alive and unmodified until the
    // compile call returns.
    std::string_view text = options.whole_word ? std::string_view(wrapped) : options.pattern;

    int error_code = 0;
    PCRE2_SIZE error_offset = 0;
    CompiledMatcher matcher;
    matcher.pcre2_code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), flags,
                                           &error_code, &error_offset, nullptr));
    if (!matcher.pcre2_code) {
        auto* buffer = reinterpret_cast<PCRE2_UCHAR*>(pcre2_error_text.data());
        if (pcre2_get_error_message(error_code, buffer, pcre2_error_text.size()) < 1) {
            std::strcpy(pcre2_error_text.data(), "unknown PCRE2 error");
        }
        return fail(Error::Unsupported);
    }
    // A failed JIT compile is not an error, because the interpreter can still run the compiled
    // code; the flag records which is available.
    matcher.jit_ready = pcre2_jit_compile(matcher.pcre2_code.get(), PCRE2_JIT_COMPLETE) == 0;

    // When case is ignored, a match need not contain the pattern's own bytes: "foo" also matches
    // "FOO".
    if (!options.case_insensitive) matcher.required_literal = pcre2RequiredLiteral(options.pattern);
    Result<std::unique_ptr<PatternEngine>> prefilter = buildPcre2Prefilter(options);
    if (!prefilter) return fail(prefilter.error());
    if (*prefilter) {
        matcher.engine = std::move(*prefilter);
        matcher.has_engine = true;
        // The longer of the two literals wins; on a tie the scanned one stays.
        if (matcher.engine->required_literal.size() > matcher.required_literal.size()) {
            matcher.required_literal = matcher.engine->required_literal;
        }
        matcher.literals = matcher.engine->literals;
    }

    // Whether an empty line matches. An empty subject does not test
    // assertions fairly, so a pattern with any is taken to match empty lines.
    Pcre2MatchData data(pcre2_match_data_create_from_pattern(matcher.pcre2_code.get(), nullptr));
    // Without match data the question cannot be tested, so empty lines are assumed to match rather
    // than risk missing them.
    if (!data) {
        matcher.matches_empty = true;
    } else {
        int result = pcre2_match(matcher.pcre2_code.get(), reinterpret_cast<PCRE2_SPTR>(""), 0, 0, 0, data.get(),
                                 nullptr);
        // Looks at the original pattern, not the wrapped text, whose own "(?<!" would make every
        // whole-word pattern count as having an assertion.
        matcher.matches_empty = result >= 0 || mentionsAssertion(options.pattern);
    }
    matcher.is_pcre2 = true;
    copyFlags(matcher, options);
    return matcher;
}

}  // namespace

// The view points into this thread's buffer: the next failed compile on the thread overwrites it,
// while a successful one leaves the old message in place.
std::string_view lastPcre2Error() { return pcre2_error_text.data(); }

std::string pcre2RequiredLiteral(std::string_view pattern) {
    if (hasUnreadableConstruct(pattern)) return {};
    return scanRequiredLiteral(pattern);
}

// The order of the tests matters: fixed strings never reach PCRE2, even when it is requested. They
// go to the plain needle, or to the own engine when case is ignored.
Result<CompiledMatcher> buildMatcher(const MatcherOptions& options) {
    try {
        if (options.fixed_strings && !options.case_insensitive) return literalMatcher(options);
        if (!options.use_pcre2 || options.fixed_strings) return ownEngineMatcher(options);
        return pcre2Matcher(options);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

// Assigning an empty matcher releases what the old one owned and leaves the object fit for reuse,
// so a second call does no harm.
void freeMatcher(CompiledMatcher& matcher) { matcher = CompiledMatcher{}; }

}  // namespace prask

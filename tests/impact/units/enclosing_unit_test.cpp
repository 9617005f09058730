#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <ranges>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/lexer/lexer.h"
#include "impact/units/enclosing_unit.h"
#include "impact/units/unit_header.h"
#include "impact/units/unit_name.h"

namespace prask {
namespace {

// The unit search read plainly: a macro by walking its continuation lines,
// else walk up from the line for a `def`, else lex from the start of the body
// to the line's end and try each open brace, outermost first (a call-shaped
// header is a unit only outside every unit). It re-reads the body for every
// query; the fast form must agree with it.
class PlainUnits {
public:
    explicit PlainUnits(std::string_view body, const LanguageProfile& language = defaultProfile())
        : body_(body), language_(language) {
        starts_.push_back(0);
        for (size_t i = 0; i < body.size(); ++i) {
            if (body[i] == '\n') starts_.push_back(i + 1);
        }
        classes_.resize(body.size());
        Lexer lexer{.rule = language.lexer_rule};
        for (uint64_t i = 0; i < body.size(); ++i) {
            uint64_t first = i;
            SpanClass span = stepLexer(body_, i, lexer);
            for (uint64_t j = first; j <= i; ++j) classes_[j] = span;
        }
        // A directive starts on a line whose first non-blank byte is a '#' in
        // code and goes on while its lines end in a backslash.
        for (size_t l = 0; l < starts_.size(); ++l) {
            std::string_view t = text(l);
            size_t first = t.find_first_not_of(" \t");
            bool opens = language.preprocessor && first != t.npos && t[first] == '#' &&
                         classes_[starts_[l] + first] == SpanClass::Code;
            directive_.push_back(continued(l) ? directive_[l - 1] : opens ? l : kNoLine);
        }
        // Per line: whether its braces are skipped, in an #else or #elif
        // branch that follows a branch that changed the open braces. The
        // braces are counted line by line to know them at each directive.
        struct Conditional {
            std::vector<uint64_t> open_at_if;
            bool skipped = false;
        };
        std::vector<Conditional> conditionals;
        std::vector<uint64_t> open;
        for (size_t l = 0; l < starts_.size(); ++l) {
            if (directive_[l] == l) {
                std::string w = directiveWord(l);
                if (w == "if" || w == "ifdef" || w == "ifndef") conditionals.push_back({open});
                if (!conditionals.empty() && (w == "else" || w == "elif" || w == "elifdef" || w == "elifndef") &&
                    open != conditionals.back().open_at_if) {
                    conditionals.back().skipped = true;
                }
                if (!conditionals.empty() && w == "endif") conditionals.pop_back();
            }
            skipped_.push_back(std::ranges::any_of(conditionals, &Conditional::skipped));
            if (skipped_.back() || directive_[l] != kNoLine) continue;
            for (uint64_t i = starts_[l]; i < end(l); ++i) {
                if (classes_[i] != SpanClass::Code) continue;
                if (body[i] == '{') open.push_back(i);
                if (body[i] == '}' && !open.empty()) open.pop_back();
            }
        }
    }

    std::optional<UnitRange> find(uint64_t p) const {
        size_t h = line(p);
        if (std::optional<UnitRange> macro = macroUnit(h)) return macro;
        if (std::optional<UnitRange> block = defBlock(h, p)) return block;
        if (std::optional<UnitRange> one = oneLineUnit(h, p)) return one;
        const std::vector<uint64_t> open = openBraces(end(h));
        std::vector<std::optional<UnitRange>> units = unitsOf(open);
        // Inside a unit, a line that goes on with a head below it is that
        // head's function's, when the head opens a unit of its own.
        if (std::ranges::any_of(units, [](const std::optional<UnitRange>& unit) { return unit.has_value(); }) &&
            continuesHeader(h)) {
            for (uint64_t i = end(h); i < body_.size(); ++i) {
                if (!countsBrace(i, '{')) continue;
                bool call = false;
                if (openBraces(i) != open || starts_[headerTop(i)] > starts_[h]) break;
                if (std::optional<UnitRange> unit = braceUnit(i, call); unit && !call) return unit;
                break;
            }
        }
        for (const std::optional<UnitRange>& unit : std::views::reverse(units)) {
            if (unit) return unit;
        }
        // A signature's line: the next brace opens where the line ends and
        // its header takes the line in.
        for (uint64_t i = end(h); i < body_.size(); ++i) {
            if (!countsBrace(i, '{')) continue;
            bool call = false;
            if (openBraces(i) != open || starts_[headerTop(i)] > starts_[h]) return std::nullopt;
            return braceUnit(i, call);
        }
        return std::nullopt;
    }

    bool inFunctionBody(uint64_t p) const {
        size_t h = line(p);
        if (macroUnit(h) || defBlock(h, p)) return false;
        const std::vector<uint64_t> open = openBraces(starts_[h]);
        if (std::ranges::any_of(unitsOf(open), [](const std::optional<UnitRange>& unit) { return unit.has_value(); })) {
            return true;
        }
        // A callback's braces hold a function's body though they make no unit.
        return std::ranges::any_of(open, [&](uint64_t brace) {
            std::string_view header = body_.substr(starts_[headerTop(brace)], brace - starts_[headerTop(brace)]);
            while (!header.empty() && ws(header.front())) header.remove_prefix(1);
            while (!header.empty() && ws(header.back())) header.remove_suffix(1);
            const ExpressionFunction form = functionOfHeader(header, language_).form;
            return form == ExpressionFunction::Argument || form == ExpressionFunction::Operand;
        });
    }

    std::string_view blockHead(uint64_t p) const {
        std::vector<uint64_t> open = openBraces(starts_[line(p)]);
        if (open.empty()) return {};
        uint64_t first = starts_[headerTop(open.back())];
        uint64_t last = open.back();
        auto blank = [&](uint64_t i) { return ws(body_[i]) || classes_[i] == SpanClass::Comment; };
        while (first < last && blank(first)) ++first;
        while (last > first && blank(last - 1)) --last;
        return body_.substr(first, last - first);
    }

    bool inMacro(uint64_t p) const { return macroUnit(line(p)).has_value(); }

private:
    static constexpr size_t kNoLine = SIZE_MAX;

    static bool ws(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
    static bool word(char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    size_t line(uint64_t p) const { return std::upper_bound(starts_.begin(), starts_.end(), p) - starts_.begin() - 1; }
    size_t end(size_t l) const { return l + 1 < starts_.size() ? starts_[l + 1] : body_.size(); }
    std::string_view text(size_t l) const {
        std::string_view t = body_.substr(starts_[l], end(l) - starts_[l]);
        return t.ends_with('\n') ? t.substr(0, t.size() - 1) : t;
    }
    bool blank(size_t l) const { return std::ranges::all_of(text(l), ws); }
    size_t indent(size_t l) const {
        std::string_view t = text(l);
        size_t i = 0;
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
        return i;
    }
    std::string_view trimmed(size_t l) const {
        std::string_view t = text(l);
        while (!t.empty() && ws(t.front())) t.remove_prefix(1);
        while (!t.empty() && ws(t.back())) t.remove_suffix(1);
        return t;
    }
    bool continued(size_t l) const {
        if (l == 0 || directive_[l - 1] == kNoLine || starts_[l] == body_.size()) return false;
        std::string_view above = text(l - 1);
        if (above.ends_with('\r')) above.remove_suffix(1);
        return above.ends_with('\\');
    }
    // The line trimmed of whitespace and comments at both ends.
    std::string_view trimmedCode(size_t l) const {
        uint64_t first = starts_[l], last = end(l);
        auto blank = [&](uint64_t i) { return ws(body_[i]) || classes_[i] == SpanClass::Comment; };
        while (first < last && blank(first)) ++first;
        while (last > first && blank(last - 1)) --last;
        return body_.substr(first, last - first);
    }

    // The line without its comments, trimmed.
    std::string code(size_t l) const {
        std::string kept;
        for (uint64_t i = starts_[l]; i < end(l); ++i) {
            if (classes_[i] != SpanClass::Comment && !ws(body_[i])) kept += body_[i];
        }
        return kept;
    }

    // The word after the '#' of the directive line `d`.
    std::string directiveWord(size_t d) const {
        std::string_view t = trimmed(d).substr(1);
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        size_t length = 0;
        while (length < t.size() && word(t[length])) ++length;
        return std::string(t.substr(0, length));
    }

    std::optional<UnitRange> macroUnit(size_t h) const {
        size_t d = directive_[h];
        if (d == kNoLine || directiveWord(d) != "define") return std::nullopt;
        size_t last = h;
        while (last + 1 < starts_.size() && continued(last + 1)) ++last;
        return UnitRange{starts_[d], end(last)};
    }

    // The line where the brackets opened from the def line `l` on all close
    // (64 lines on at most), else `l`.
    size_t signatureEnd(size_t l) const {
        int depth = 0;
        for (size_t m = l; m < starts_.size() && m <= l + 64; ++m) {
            for (uint64_t i = starts_[m]; i < end(m); ++i) {
                if (classes_[i] != SpanClass::Code) continue;
                depth += (body_[i] == '(' || body_[i] == '[' || body_[i] == '{') -
                         (body_[i] == ')' || body_[i] == ']' || body_[i] == '}');
            }
            if (depth <= 0) return m;
        }
        return l;
    }

    // A line that a string open at the end of the line above runs on into.
    bool inString(size_t l) const { return l > 0 && classes_[starts_[l] - 1] == SpanClass::String; }

    std::optional<UnitRange> defBlock(size_t h, uint64_t p) const {
        if (!language_.function_words.def) return std::nullopt;
        for (size_t l = h + 1; l-- > 0;) {
            if (blank(l) || inString(l)) continue;
            std::string_view t = trimmed(l);
            for (std::string_view visibility : {"private ", "protected ", "public "}) {
                if (t.starts_with(visibility)) t.remove_prefix(visibility.size());
            }
            if (!(t.starts_with("def ") || t.starts_with("async def ")) || (!inString(h) && indent(l) > indent(h)) ||
                classes_[starts_[l] + indent(l)] != SpanClass::Code) {
                continue;
            }
            size_t last = signatureEnd(l);
            for (size_t m = last + 1; m < starts_.size(); ++m) {
                if (blank(m)) continue;
                if (!inString(m) && indent(m) <= indent(l)) break;
                last = m;
            }
            if (end(last) <= p) continue;
            size_t first = l;
            while (first > 0 && !inString(first - 1) && trimmed(first - 1).starts_with('@') &&
                   indent(first - 1) == indent(l)) {
                --first;
            }
            return UnitRange{starts_[first], end(last)};
        }
        return std::nullopt;
    }

    bool countsBrace(uint64_t i, char brace) const {
        return body_[i] == brace && classes_[i] == SpanClass::Code && directive_[line(i)] == kNoLine &&
               !skipped_[line(i)];
    }

    // The code braces open before `limit`, outermost first.
    std::vector<uint64_t> openBraces(uint64_t limit) const {
        std::vector<uint64_t> stack;
        for (uint64_t i = 0; i < limit; ++i) {
            if (countsBrace(i, '{')) stack.push_back(i);
            if (countsBrace(i, '}') && !stack.empty()) stack.pop_back();
        }
        return stack;
    }

    // The units whose braces open and close on line h, where no other brace
    // of the line holds them and no ';' stands before them in their
    // statement (from the line's start, or from after the brace group
    // before); the first whose body p has not passed (ending at its '}' when
    // a brace follows it on the line), else the last.
    std::optional<UnitRange> oneLineUnit(size_t h, uint64_t p) const {
        if (end(h) - starts_[h] > 1024) return std::nullopt;
        const bool held = std::ranges::any_of(unitsOf(openBraces(starts_[h])),
                                              [](const std::optional<UnitRange>& unit) { return unit.has_value(); });
        std::optional<UnitRange> chosen;
        uint64_t from = starts_[h];
        int parens = 0;
        bool statement = false;
        for (uint64_t i = starts_[h]; i < end(h); ++i) {
            if (classes_[i] == SpanClass::Code && body_[i] == '(') ++parens;
            if (classes_[i] == SpanClass::Code && body_[i] == ')' && parens > 0) --parens;
            statement = statement || (classes_[i] == SpanClass::Code && body_[i] == ';' && parens == 0);
            if (!countsBrace(i, '{')) continue;
            uint64_t depth = 0, close = i;
            for (; close < end(h); ++close) {
                if (countsBrace(close, '{')) ++depth;
                if (countsBrace(close, '}') && --depth == 0) break;
            }
            if (close == end(h)) break;  // braces inside are held by this one
            // A brace group the rest of the line sits inside is a destructured parameter.
            if (!statement && !closesUnopenedParenthesis(close + 1, end(h))) {
                bool call = false;
                std::optional<UnitRange> unit = braceUnit(i, call);
                if (unit && !(call && held)) {
                    if (p < from) return chosen;  // p stands before this function
                    chosen = from == starts_[h] ? unit : UnitRange{from, end(h)};
                    if (p <= close) {
                        for (uint64_t j = close + 1; j < end(h); ++j) {
                            if (countsBrace(j, '{')) {
                                chosen->end = close + 1;
                                break;
                            }
                        }
                        return chosen;
                    }
                }
            }
            // The next statement starts after the group, its blanks and ';'.
            from = close + 1;
            while (from < end(h) && (ws(body_[from]) || body_[from] == ';' || classes_[from] != SpanClass::Code)) ++from;
            parens = 0;
            statement = false;
            i = from - 1;
        }
        return chosen;
    }

    bool closesUnopenedParenthesis(uint64_t from, uint64_t to) const {
        int depth = 0;
        for (uint64_t i = from; i < to; ++i) {
            if (classes_[i] != SpanClass::Code) continue;
            if (body_[i] == '(') ++depth;
            if (body_[i] == ')' && --depth < 0) return true;
        }
        return false;
    }

    // A line that starts with the closer of a type parameter list (`>`)
    // outside parentheses, the list opened above `from`.
    bool closesUnopenedTypeList(uint64_t from, uint64_t to) const {
        const char opener = language_.type_parameters.opener;
        if (opener != '<' && opener != '[') return false;
        const char closer = opener == '<' ? '>' : ']';
        int depth = 0;
        int parentheses = 0;
        for (size_t l = line(from); l <= line(to); ++l) {
            bool first = true;
            for (uint64_t i = std::max<uint64_t>(starts_[l], from); i < std::min<uint64_t>(end(l), to); ++i) {
                if (classes_[i] != SpanClass::Code || ws(body_[i])) continue;
                parentheses += body_[i] == '(' ? 1 : body_[i] == ')' ? -1 : 0;
                if (body_[i] == opener) ++depth;
                const bool arrow = body_[i] == '>' && i > 0 && (body_[i - 1] == '=' || body_[i - 1] == '-');
                if (body_[i] == closer && first && depth == 0 && parentheses == 0) return true;
                if (body_[i] == closer && !arrow && depth > 0) --depth;
                first = false;
            }
        }
        return false;
    }

    bool insideList(uint64_t from, uint64_t to) const {
        return closesUnopenedParenthesis(from, to) || closesUnopenedTypeList(from, to);
    }

    bool continuesHeader(size_t l) const {
        std::string c = code(l);
        return !c.empty() && !c.ends_with(';') && !c.ends_with('}') && !c.ends_with('{') && directive_[l] == kNoLine;
    }

    size_t headerTop(uint64_t brace) const {
        size_t top = line(brace);
        if (code(top) == "{") {
            size_t above = top;
            while (above > 0 && top - above < 2 && blank(above - 1)) --above;
            if (above != top && above > 0 && continuesHeader(above - 1)) top = above;
        }
        const size_t brace_line = line(brace);
        // A shell header is the brace's line, or the line above a lone brace.
        const int most = !language_.headers_end_with_lines ? 32 : code(brace_line) == "{" ? 1 : 0;
        auto continued = [&] { return continuesHeader(top - 1) || insideList(starts_[top], brace); };
        for (int added = 0; added < most && top > 0 && continued(); ++added) {
            if (language_.statements_end_without_semicolon && !(top == brace_line && code(top) == "{") &&
                !insideList(starts_[top], brace) && isCompleteStatement(trimmedCode(top - 1))) {
                break;
            }
            // A line led by '}' tops the header, unless it closes nothing
            // but items (`},`), which belong to no header; inside a list the
            // lines below close, such a line is a parameter's pattern or type.
            if (code(top - 1).starts_with('}') && !insideList(starts_[top], brace)) {
                const std::string above = code(top - 1);
                const size_t rest = above.find_first_not_of("})];,");
                const bool destructures = rest != std::string::npos && above[rest] == '=' &&
                                          (rest + 1 == above.size() || (above[rest + 1] != '=' && above[rest + 1] != '>'));
                const bool item = rest == std::string::npos || destructures;
                if (!item) --top;
                break;
            }
            --top;
        }
        return top;
    }

    // The units of the braces of `open` (outermost first), none where a brace
    // opens none.
    std::vector<std::optional<UnitRange>> unitsOf(const std::vector<uint64_t>& open) const {
        std::vector<std::optional<UnitRange>> units;
        bool held = false;
        for (uint64_t brace : open) {
            bool call = false;
            units.push_back(braceUnit(brace, call));
            if (call && held) units.back() = std::nullopt;
            held = held || units.back().has_value();
        }
        return units;
    }

    // Whether a brace open around `brace` is an object literal passed to a
    // call or returned, keys' values in between.
    bool inPassedLiteral(uint64_t brace) const {
        for (uint64_t open : std::views::reverse(openBraces(brace))) {
            uint64_t at = open;
            while (at > 0 && (ws(body_[at - 1]) || classes_[at - 1] != SpanClass::Code)) --at;
            std::string_view before = body_.substr(0, at);
            if (before.ends_with('(') || before.ends_with('[') || before.ends_with(',')) return true;
            if (!before.ends_with(':')) {
                return before.ends_with("return") && (at == 6 || !word(body_[at - 7]));
            }
        }
        return false;
    }

    // The unit of a brace taken alone; `call` tells a header shaped as a
    // call where the language writes block macros, or a function of a
    // passed literal.
    std::optional<UnitRange> braceUnit(uint64_t brace, bool& call) const {
        size_t top = headerTop(brace);
        std::string_view header = body_.substr(starts_[top], brace - starts_[top]);
        while (!header.empty() && ws(header.front())) header.remove_prefix(1);
        while (!header.empty() && ws(header.back())) header.remove_suffix(1);
        if (header.empty()) return std::nullopt;
        // The header's words and forms are judged by the header tests
        // (unit_header_test); here only where they stand.
        if (opensControlBlock(header, language_)) return std::nullopt;
        if (header.starts_with("namespace") && (header.size() == 9 || !word(header[9]))) return std::nullopt;
        const ExpressionFunction form = functionOfHeader(header, language_).form;
        if (form == ExpressionFunction::Argument || form == ExpressionFunction::Operand) return std::nullopt;
        bool function = form == ExpressionFunction::Assigned || holdsFunctionWord(header, language_);
        if (!function) {
            if (assignsBeforeParameters(header)) return std::nullopt;
            const std::string_view head = withoutWhereClause(header);
            size_t open = head.find('(');
            size_t close = open == head.npos ? head.npos : head.find(')', open);
            if (close == head.npos) return std::nullopt;
            std::string_view tail = head.substr(head.rfind(')') + 1);
            tail = tail.substr(0, std::min({tail.find("throws"), tail.find("->"), tail.size()}));
            // A return type's type arguments (`): Map<K, V> {`) may hold a ','.
            std::string kept;
            int angles = 0;
            for (size_t i = 0; i < tail.size(); ++i) {
                const bool arrow = i > 0 && (tail[i - 1] == '=' || tail[i - 1] == '-');
                if (language_.return_annotations && tail[i] == '<') ++angles;
                if (angles == 0) kept += tail[i];
                if (language_.return_annotations && tail[i] == '>' && angles > 0 && !arrow) --angles;
            }
            if (kept.find_first_of(",;=") != std::string::npos) return std::nullopt;
        }
        size_t name = 0;
        while (name < header.size() && word(header[name])) ++name;
        size_t paren = header.find_first_not_of(" \t", name);
        call = language_.block_macros && name > 0 && !(header[0] >= '0' && header[0] <= '9') &&
               paren != header.npos && header[paren] == '(';
        // A function passed to a call: its arrow ends the header, or its
        // `function` word is the last, inside a parenthesis left open.
        size_t marker = header.ends_with("=>") ? header.size() - 2 : header.npos;
        for (size_t at = 0; marker == header.npos && at < header.size(); ++at) {
            if (header.substr(at).starts_with("function") && (at == 0 || !word(header[at - 1])) &&
                (at + 8 == header.size() || !word(header[at + 8]))) {
                size_t later = at + 8;
                while (later < header.size() && !header.substr(later).starts_with("function")) ++later;
                if (later == header.size()) marker = at;
            }
        }
        if (marker != header.npos) {
            int open_parens = 0;
            for (size_t at = 0; at < marker; ++at) open_parens += (header[at] == '(') - (header[at] == ')');
            call = call || open_parens > 0;
        }
        call = call || (language_.passed_literal_callbacks && inPassedLiteral(brace));
        // A function value named inside a function is that function's, where the language says so.
        call = call || (form == ExpressionFunction::Assigned && !language_.held_function_values);
        uint64_t depth = 0;
        for (uint64_t i = brace; i < body_.size(); ++i) {
            if (countsBrace(i, '{')) ++depth;
            if (countsBrace(i, '}') && --depth == 0) return UnitRange{starts_[top], end(line(i))};
        }
        return std::nullopt;
    }

    std::string_view body_;
    std::vector<uint64_t> starts_;
    std::vector<SpanClass> classes_;
    std::vector<size_t> directive_;  // per line: the line of the directive holding it, or kNoLine
    std::vector<bool> skipped_;
    const LanguageProfile& language_;
};

// The start of the line that holds `marker`.
uint64_t lineOf(std::string_view body, std::string_view marker) {
    size_t at = body.find(marker);
    EXPECT_NE(at, body.npos) << marker;
    size_t line_start = body.rfind('\n', at);
    return line_start == body.npos ? 0 : line_start + 1;
}

// The text of the unit around the line that holds `marker`, or "none".
std::string unitAround(std::string_view body, std::string_view marker,
                       const LanguageProfile& language = defaultProfile()) {
    Result<EnclosingUnits> units = EnclosingUnits::build(body, {}, language);
    EXPECT_TRUE(units.has_value());
    // At the marker itself: of two functions on its line, the marker's.
    const uint64_t at = body.find(marker);
    std::optional<UnitRange> range = units->find(at);
    EXPECT_EQ(range, PlainUnits(body, language).find(at)) << marker;
    if (!range) return "none";
    return std::string(body.substr(range->start, range->end - range->start));
}
// The name of the unit around the line that holds `marker`, as a dependent
// row shows it, or "none".
std::string unitNameAround(std::string_view body, std::string_view marker, const LanguageProfile& language) {
    const std::string unit = unitAround(body, marker, language);
    if (unit == "none") return unit;
    std::vector<SpanClass> classes(unit.size());
    classifySpans(unit, classes, language.lexer_rule);
    return std::string(unitNameInHeader(unitHeaderLine(unit, classes, language), language));
}

// One small tree per language: each marked line and the function it stands
// in. One-line functions, control blocks led by something else than their
// word, statements above a header in languages without ';', function
// expressions as arguments (no units) and assigned (units of their name).
TEST(EnclosingUnit, EveryLineNamesTheFunctionItStandsIn) {
    struct Case {
        const LanguageProfile* language;
        std::string_view body;
        std::vector<std::pair<std::string_view, std::string_view>> markers;  // marker, unit name
    };
    const Case cases[] = {
        {&profileOf("a.c"),
         "int one(void) { return helper(); } // c one line\n"
         "int\n"
         "two (void)\n"
         "{ return helper (); } // gnu one line\n"
         "static inline __printf(1, 2) void logit(const char *fmt, ...)\n"
         "{\n"
         "\thelper(); // printf attribute\n"
         "}\n"
         "static void\n"
         "__attribute__ ((constructor))\n"
         "install (void)\n"
         "{\n"
         "  helper (); // constructor attribute\n"
         "}\n"
         "int f(int n)\n"
         "{\n"
         "\tif (n > 5) {\n"
         "\t} else if (n < -5) {\n"
         "\t\thelper(); // else if\n"
         "\t}\n"
         "\tx = max(a, b); if (c) { helper(); } // after a statement\n"
         "\tdo { helper(); } while (0); // one line do\n"
         "\tlist_for_each(p, h) { helper(p); } // one line block macro\n"
         "}\n"
         "void g(std::vector<int>& v)\n"
         "{\n"
         "\tstd::for_each(v.begin(), v.end(), [&](int y) {\n"
         "\t\thelper(y); // lambda argument\n"
         "\t});\n"
         "\tauto l = [&](int y) {\n"
         "\t\thelper(y); // assigned lambda\n"
         "\t};\n"
         "\tauto h = [&](int y) { return helper(y); }; // one line lambda\n"
         "\tstd::for_each(v.begin(), v.end(), [&](int y) { helper(y); }); // one line argument\n"
         "\ttry {\n"
         "\t} catch (...) {\n"
         "\t\thelper(); // catch\n"
         "\t}\n"
         "}\n",
         {{"// c one line", "one"},
          {"// gnu one line", "two"},
          {"// printf attribute", "logit"},
          {"// constructor attribute", "install"},
          {"// else if", "f"},
          {"// after a statement", "f"},
          {"// one line do", "f"},
          {"// one line block macro", "f"},
          {"// lambda argument", "g"},
          {"// assigned lambda", "l"},
          {"// one line lambda", "h"},
          {"// one line argument", "g"},
          {"// catch", "g"}}},
        {&profileOf("a.java"),
         "class A {\n"
         "    int size() { return helper(); } // java one line\n"
         "    void run() throws IOException {\n"
         "        synchronized (this) {\n"
         "            helper(); // synchronized\n"
         "        }\n"
         "        outer: for (;;) {\n"
         "            helper(); // labelled\n"
         "        }\n"
         "        list.forEach(x -> {\n"
         "            helper(); // lambda argument\n"
         "        });\n"
         "        Runnable r = () -> {\n"
         "            helper(); // assigned lambda\n"
         "        };\n"
         "    }\n"
         "    @SuppressWarnings(\"unchecked\")\n"
         "    public void read(int a,\n"
         "                     int b)\n"
         "        throws IOException, ParseException {\n"
         "        helper(); // throws\n"
         "    }\n"
         "}\n",
         {{"// java one line", "size"},
          {"// synchronized", "run"},
          {"// labelled", "run"},
          {"// lambda argument", "run"},
          {"// assigned lambda", "r"},
          {"// throws", "read"}}},
        {&defaultProfile(),  // Go
         "func (w *W) export() int { return helper() } // go one line\n"
         "func NewMux() {\n"
         "\tx := open()\n"
         "\tfor {\n"
         "\t\thelper() // for after a statement\n"
         "\t}\n"
         "\tmux.Handle(\"/\", func(w http.ResponseWriter) {\n"
         "\t\thelper() // func argument\n"
         "\t})\n"
         "\tgo func() {\n"
         "\t\thelper() // go statement\n"
         "\t}()\n"
         "\tselect {\n"
         "\tcase <-ch:\n"
         "\t\thelper() // select\n"
         "\t}\n"
         "\thandler := func() {\n"
         "\t\thelper() // assigned func\n"
         "\t}\n"
         "}\n"
         "func (s *Server) serve(\n"
         "\tctx context.Context,\n"
         "\tconn net.Conn,\n"
         ") error {\n"
         "\treturn helper() // parameters over lines\n"
         "}\n",
         {{"// go one line", "export"},
          {"// for after a statement", "NewMux"},
          {"// func argument", "NewMux"},
          {"// go statement", "NewMux"},
          {"// select", "NewMux"},
          {"// assigned func", "handler"},
          {"// parameters over lines", "serve"}}},
        {&profileOf("a.go"),  // Go's own tools name only declared functions
         "func TestScalar(t *testing.T) {\n"
         "\tf := func(x int) bool {\n"
         "\t\treturn helper(x) // held func value\n"
         "\t}\n"
         "\t_ = f\n"
         "}\n"
         "var handler = func() {\n"
         "\thelper() // file-scope func value\n"
         "}\n",
         {{"// held func value", "TestScalar"}, {"// file-scope func value", "handler"}}},
        {&profileOf("a.js"),
         "class C {\n"
         "  count = 0\n"
         "  #priv () {\n"
         "    helper() // private\n"
         "  }\n"
         "  static async *gen (x) {\n"
         "    helper() // generator\n"
         "  }\n"
         "}\n"
         "const arrow = (n) => {\n"
         "  helper() // arrow\n"
         "}\n"
         "Foo.prototype.bar = function (x) {\n"
         "  helper() // prototype\n"
         "}\n"
         "function outer (xs) {\n"
         "  if (xs) {\n"
         "    prep(xs)\n"
         "  } else {\n"
         "    helper() // else after a call\n"
         "  }\n"
         "  const a = load(1)\n"
         "  const b = (y) => {\n"
         "    helper() // arrow after a statement\n"
         "  }\n"
         "  xs.reduce((acc, x) => {\n"
         "    helper() // reduce\n"
         "  })\n"
         "  return new Promise((resolve) => {\n"
         "    helper() // promise\n"
         "  })\n"
         "}\n",
         {{"// private", "priv"},
          {"// generator", "gen"},
          {"// arrow", "arrow"},
          {"// prototype", "bar"},
          {"// else after a call", "outer"},
          {"// arrow after a statement", "b"},
          {"// reduce", "outer"},
          {"// promise", "outer"}}},
        // Object literals passed on or returned hold callbacks of the unit
        // around them; assigned ones hold units.
        {&profileOf("a.js"),
         "function connect (client) {\n"
         "  return {\n"
         "    write (...args) {\n"
         "      return helper(...args) // returned literal\n"
         "    },\n"
         "    resume () { helper() }, // returned literal one line\n"
         "  }\n"
         "}\n"
         "async function lazy () {\n"
         "  return await instantiate(mod, {\n"
         "    env: {\n"
         "      on_value: (p) => {\n"
         "        return helper(p) // key in a passed literal\n"
         "      },\n"
         "    },\n"
         "  })\n"
         "}\n"
         "new Vue({\n"
         "  mounted () {\n"
         "    helper() // passed literal outside every unit\n"
         "  }\n"
         "})\n"
         "module.exports = {\n"
         "  run (x) {\n"
         "    return x\n"
         "  },\n"
         "  stop (x) {\n"
         "    helper(x) // method after an item\n"
         "  }\n"
         "}\n"
         "function fs$readdir (path) {\n"
         "  helper(path) // dollar\n"
         "}\n"
         "webidl.converters['DOMString or sequence'] = function (V) {\n"
         "  return helper(V) // computed member\n"
         "}\n",
         {{"// returned literal", "connect"},
          {"// returned literal one line", "connect"},
          {"// key in a passed literal", "lazy"},
          {"// passed literal outside every unit", "mounted"},
          {"// method after an item", "stop"},
          {"// dollar", "fs$readdir"},
          {"// computed member", "converters"}}},
        // TypeScript: arrows in type parameters and result types, and
        // defaults closing a parameter list over lines.
        {&profileOf("a.js"),
         "function bind<Fn extends (...args: any[]) => any>(fn: Fn, thisArg: any): Fn {\n"
         "  return helper(fn) // arrow in a type parameter\n"
         "}\n"
         "export function not<T>(pred: (value: T) => boolean): (value: T) => boolean {\n"
         "  return (value) => helper(value) // arrow in a result type\n"
         "}\n"
         "export function connect<T, O extends ObservableInput<unknown>>(\n"
         "  selector: (shared: Observable<T>) => O,\n"
         "  config: ConnectConfig<T> = DEFAULT_CONFIG\n"
         "): OperatorFunction<T, ObservedValueOf<O>> {\n"
         "  helper(config) // default last\n"
         "}\n"
         "export function sequenceEqual<T>(\n"
         "  compareTo: ObservableInput<T>,\n"
         "  comparator: (a: T, b: T) => boolean = (a, b) => a === b\n"
         "): OperatorFunction<T, boolean> {\n"
         "  return operate((source, subscriber) => {\n"
         "    helper(source) // default arrow last\n"
         "  })\n"
         "}\n"
         "class ReplaySubject<T> {\n"
         "  constructor(\n"
         "    private _bufferSize = Infinity,\n"
         "    private _timestampProvider: TimestampProvider = dateTimestampProvider\n"
         "  ) {\n"
         "    helper(_bufferSize) // constructor defaults\n"
         "  }\n"
         "}\n",
         {{"// arrow in a type parameter", "bind"},
          {"// arrow in a result type", "not"},
          {"// default last", "connect"},
          {"// default arrow last", "sequenceEqual"},
          {"// constructor defaults", "constructor"}}},
        {&profileOf("a.py"),
         "def generate(\n"
         "    toplevel, flags\n"
         "):\n"
         "    \"\"\"Writes the files.\"\"\"\n"
         "    helper(toplevel)  # parameters over lines\n"
         "x = helper(1)  # module level\n"
         "def localcontext(ctx=None):\n"
         "    \"\"\"A local context:\n"
         "        def sin(x):\n"
         "            with localcontext() as ctx:\n"
         "                return helper(x)  # docstring example\n"
         "    \"\"\"\n"
         "    return ctx\n",
         {{"# parameters over lines", "generate"},
          {"# module level", "none"},
          {"# docstring example", "localcontext"}}},
        {&profileOf("a.rs"),
         "fn parse_all(v: &str) -> u32 {\n"
         "    let n = match parse(v) {\n"
         "        Ok(n) => helper(n), // match value\n"
         "        Err(_) => 0,\n"
         "    };\n"
         "    loop {\n"
         "        helper(); // loop\n"
         "    }\n"
         "    unsafe {\n"
         "        helper(); // unsafe\n"
         "    }\n"
         "    let f = |x| {\n"
         "        helper(x) // closure\n"
         "    };\n"
         "    v.iter().map(|x| {\n"
         "        helper(x) // closure argument\n"
         "    });\n"
         "    n\n"
         "}\n"
         "fn tiny() -> u32 { helper() } // rust one line\n"
         "fn bounded<T>(x: T) -> u32\n"
         "where\n"
         "    T: Copy,\n"
         "{\n"
         "    helper() // where clause\n"
         "}\n",
         {{"// match value", "parse_all"},
          {"// loop", "parse_all"},
          {"// unsafe", "parse_all"},
          {"// closure", "f"},
          {"// closure argument", "parse_all"},
          {"// rust one line", "tiny"},
          {"// where clause", "bounded"}}},
        // Each language's text read as its own: a Go raw string ends at its
        // backquote, `fn` is a Go parameter's name, `func` a C function's.
        {&profileOf("a.go"),
         "var sep = `\\`\n"
         "func plain(fn int) int {\n"
         "\treturn helper(fn) // fn parameter\n"
         "}\n"
         "func A() { other() }; func B() { helper() }\n",
         {{"// fn parameter", "plain"}, {"other()", "A"}, {"helper() }", "B"}}},
        {&profileOf("a.c"),
         "int a1(void) { return 0; } int a2(void) { return helper(); }\n"
         "static int helpers[] = { 1, 2 }; int a3(void) { return helper(); }\n"
         "int do_test(int n)\n"
         "{\n"
         "  thread_func fs[2] =\n"
         "    {\n"
         "      helper, // initializer\n"
         "    };\n"
         "  return 0;\n"
         "}\n"
         "static int\n"
         "longsig (int a,\n"
         "         helper_t b) // continued parameter\n"
         "{\n"
         "  return 0;\n"
         "}\n"
         "void func(void)\n"
         "{\n"
         "  helper(); // named func\n"
         "}\n"
         "TARGET_ATTRIBUTE(\"bmi2\") static size_t huf(void *dst)\n"
         "{\n"
         "  helper(); // attribute macro\n"
         "}\n",
         {{"helper(); }", "a2"},
          // A list before a function on its line is in no function.
          {"helpers[]", "none"},
          {"a3(void)", "a3"},
          {"// initializer", "do_test"},
          {"// continued parameter", "longsig"},
          {"// named func", "func"},
          {"// attribute macro", "huf"}}},
        {&profileOf("a.js"),
         "const {\n"
         "  safeRe: re,\n"
         "} = require('./re')\n"
         "function after () {\n"
         "  helper() // after a destructuring\n"
         "}\n"
         "class Runner {\n"
         "  #handleExit = (code) => {\n"
         "    helper(code) // class field\n"
         "  }\n"
         "}\n",
         {{"// after a destructuring", "after"}, {"// class field", "handleExit"}}},
        // Members named by a string or a computed key, as ctags names them.
        {&profileOf("a.js"),
         "const checkers = {\n"
         "  \"starred-block\"(group) {\n"
         "    helper(group) // string key\n"
         "  },\n"
         "  'no-undef': function (node) {\n"
         "    helper(node) // string key's function\n"
         "  },\n"
         "  [Symbol.iterator]() {\n"
         "    helper(this) // computed key\n"
         "  },\n"
         "}\n"
         "class List {\n"
         "  async *[Symbol.asyncIterator]() {\n"
         "    helper(this) // computed generator\n"
         "  }\n"
         "  \"two words\"(x) {\n"
         "    helper(x) // blanks in the string\n"
         "  }\n"
         "}\n",
         {{"// string key\n", "starred-block"},
          {"// string key's", "no-undef"},
          {"// computed key", "[Symbol.iterator]"},
          {"// computed generator", "[Symbol.asyncIterator]"},
          {"// blanks in the string", ""}}},
        // Heads over lines: a private method's, and a return type whose type
        // arguments hold a ','; a row on a parameter line is the method's.
        {&profileOf("a.ts"),
         "export class Observer<TData, TError> extends Base<Listener<TData, TError>> {\n"
         "  protected fetch(\n"
         "    fetchOptions: FetchOptions, // fetch parameter\n"
         "  ): Promise<Result<TData, TError>> {\n"
         "    return helper(fetchOptions) // fetch body\n"
         "  }\n"
         "\n"
         "  #executeFetch(\n"
         "    fetchOptions?: Omit<FetchOptions, 'initialPromise'>, // private parameter\n"
         "  ): Promise<TData | undefined> {\n"
         "    return helper(fetchOptions) // private body\n"
         "  }\n"
         "}\n",
         {{"// fetch parameter", "fetch"},
          {"// fetch body", "fetch"},
          {"// private parameter", "executeFetch"},
          {"// private body", "executeFetch"}}},
        {&profileOf("a.java"),
         "class K {\n"
         "  int f(int k) {\n"
         "    return switch (k) {\n"
         "      case 1 -> helper(k); // switch expression\n"
         "      default -> {\n"
         "        yield helper(0); // yield\n"
         "      }\n"
         "    };\n"
         "  }\n"
         "}\n",
         {{"// switch expression", "f"}, {"// yield", "f"}}},
        {&profileOf("a.py"),
         "class C:\n"
         "    def compile(self):\n"
         "        text = \"\"\"\n"
         "at column zero\n"
         "\"\"\"\n"
         "        return helper(text)  # after the string\n",
         {{"at column zero", "compile"}, {"# after the string", "compile"}}},
    };
    for (const Case& c : cases) {
        for (const auto& [marker, name] : c.markers) EXPECT_EQ(unitNameAround(c.body, marker, *c.language), name) << marker;
    }
}

TEST(EnclosingUnit, PythonBlocksByIndentation) {
    std::string_view body =
        "import os\n"
        "\n"
        "@cache\n"
        "@trace(1)\n"
        "def f(a):\n"
        "    x = a  # inside\n"
        "    if x:\n"
        "        return x\n"
        "\n"
        "\n"
        "y = f(2)  # module level\n"
        "class C:\n"
        "    async def m(self):\n"
        "        self.go()  # method\n"
        "    z = 1  # class body\n";
    std::string f = "@cache\n@trace(1)\ndef f(a):\n    x = a  # inside\n    if x:\n        return x\n";
    EXPECT_EQ(unitAround(body, "# inside"), f);
    EXPECT_EQ(unitAround(body, "return x"), f);
    EXPECT_EQ(unitAround(body, "def f"), f);
    EXPECT_EQ(unitAround(body, "# module level"), "none");
    EXPECT_EQ(unitAround(body, "# method"), "    async def m(self):\n        self.go()  # method\n");
    EXPECT_EQ(unitAround(body, "# class body"), "none");
}

TEST(EnclosingUnit, BraceBlocksWithFunctionHeaders) {
    std::string_view body =
        "fn f(a) {\n"
        "    if (a) {\n"
        "        g(a); // in if\n"
        "    }\n"
        "    let s = \"}\"; // after if\n"
        "}\n"
        "h(); // after f\n"
        "f(a) = {\n"
        "    b // assignment block\n"
        "}\n"
        "const g = (x) => {\n"
        "    x // arrow\n"
        "}\n"
        "int\n"
        "main(void)\n"
        "{\n"
        "    return 0; // c style\n"
        "}\n"
        "func (r *T) Go() {\n"
        "    // todo {\n"
        "    r.x() // go method\n"
        "}\n"
        "/* Return the size\n"
        "   if none.  */\n"
        "int\n"
        "foo (void)\n"
        "{\n"
        "  return 1; // gnu\n"
        "}\n"
        "namespace std _GLIBCXX_VISIBILITY(default)\n"
        "{\n"
        "  int x; // in namespace\n"
        "}\n"
        "int one(void) { return two(); } // one line\n"
        "static inline struct xilinx_timer_priv\n"
        "*xilinx_pwm_chip_to_priv(struct pwm_chip *chip)\n"
        "{\n"
        "\treturn &priv; // star\n"
        "}\n"
        "/**\n"
        " * kdoc - a doc comment\n"
        " */\n"
        "static int\n"
        "kdoc(void)\n"
        "{\n"
        "\treturn 0; // kdoc\n"
        "}\n"
        "void blk_mq_insert_requests(struct blk_mq_hw_ctx *hctx,\n"
        "\t\t\t    struct list_head *list)\n"
        "\n"
        "{\n"
        "\tstruct request *rq; // after a blank line\n"
        "}\n"
        "void far(int x)\n"
        "\n"
        "\n"
        "\n"
        "{\n"
        "\tx++; // after three blank lines\n"
        "}\n"
        "int y;\n"
        "\n"
        "{ /* bare */\n"
        "\ty++; // bare block\n"
        "}\n";
    std::string f = "fn f(a) {\n    if (a) {\n        g(a); // in if\n    }\n    let s = \"}\"; // after if\n}\n";
    EXPECT_EQ(unitAround(body, "// in if"), f);
    EXPECT_EQ(unitAround(body, "// after if"), f);
    EXPECT_EQ(unitAround(body, "// after f"), "none");
    EXPECT_EQ(unitAround(body, "// assignment block"), "none");
    EXPECT_EQ(unitAround(body, "// arrow"), "const g = (x) => {\n    x // arrow\n}\n");
    EXPECT_EQ(unitAround(body, "// c style"), "int\nmain(void)\n{\n    return 0; // c style\n}\n");
    EXPECT_EQ(unitAround(body, "// go method"), "func (r *T) Go() {\n    // todo {\n    r.x() // go method\n}\n");
    // The header stops at the comment, whatever its lines start with.
    EXPECT_EQ(unitAround(body, "// gnu"), "int\nfoo (void)\n{\n  return 1; // gnu\n}\n");
    EXPECT_EQ(unitAround(body, "// in namespace"), "none");
    // A function on one line is the unit of its line.
    EXPECT_EQ(unitAround(body, "// one line"), "int one(void) { return two(); } // one line\n");
    // A line that holds code continues the header whatever its first byte;
    // a line of comments only does not, whatever its first byte.
    EXPECT_EQ(unitAround(body, "// star"),
              "static inline struct xilinx_timer_priv\n*xilinx_pwm_chip_to_priv(struct pwm_chip *chip)\n{\n"
              "\treturn &priv; // star\n}\n");
    EXPECT_EQ(unitAround(body, "// kdoc"), "static int\nkdoc(void)\n{\n\treturn 0; // kdoc\n}\n");
    // A lone '{' may stand a blank line or two under its header.
    EXPECT_EQ(unitAround(body, "// after a blank line"),
              "void blk_mq_insert_requests(struct blk_mq_hw_ctx *hctx,\n\t\t\t    struct list_head *list)\n\n{\n"
              "\tstruct request *rq; // after a blank line\n}\n");
    EXPECT_EQ(unitAround(body, "// after three blank lines"), "none");
    EXPECT_EQ(unitAround(body, "// bare block"), "none");

    // C and C++: a header shaped as a call inside a unit is a macro used as a
    // block; lambdas, local class methods and K&R functions stay units.
    std::string_view c =
        "static void dsp_cmx_debug(struct dsp *dsp)\n"
        "{\n"
        "\tlist_for_each_entry(odsp, &dsp_ilist, list) {\n"
        "\t\tprintk(odsp); // in block macro\n"
        "\t\tfor_each_cpu (cpu, mask) {\n"
        "\t\t\trun(cpu); // nested block macro\n"
        "\t\t}\n"
        "\t}\n"
        "\tauto f = [&](int x) {\n"
        "\t\treturn x; // lambda\n"
        "\t};\n"
        "\tstruct L {\n"
        "\t\tvoid m() {\n"
        "\t\t\tgo(); // local method\n"
        "\t\t}\n"
        "\t};\n"
        "}\n"
        "main() {\n"
        "\tlist_for_each(p, h) {\n"
        "\t\tputs(p); // in k and r\n"
        "\t}\n"
        "}\n";
    const std::string debug(c.substr(0, c.find("main()")));
    const std::string main(c.substr(c.find("main()")));
    EXPECT_EQ(unitAround(c, "// in block macro", profileOf("a.c")), debug);
    EXPECT_EQ(unitAround(c, "// nested block macro", profileOf("a.c")), debug);
    EXPECT_EQ(unitAround(c, "// lambda", profileOf("a.c")),
              "\tauto f = [&](int x) {\n\t\treturn x; // lambda\n\t};\n");
    EXPECT_EQ(unitAround(c, "// local method", profileOf("a.c")),
              "\t\tvoid m() {\n\t\t\tgo(); // local method\n\t\t}\n");
    EXPECT_EQ(unitAround(c, "// in k and r", profileOf("a.c")), main);
    // GNU style: a case label runs on into the `if` whose brace stands below.
    const std::string_view gnu =
        "static int\n"
        "parse_backtick (char **word)\n"
        "{\n"
        "  switch (c)\n"
        "    {\n"
        "    case '\\\\':\n"
        "      if (squoting)\n"
        "\t{\n"
        "\t  parse_qtd (word); // in case\n"
        "\t}\n"
        "    }\n"
        "}\n";
    EXPECT_EQ(unitAround(gnu, "// in case", profileOf("a.c")), gnu);
    // Elsewhere a call's block is a unit (`describe("x", function () {`).
    EXPECT_EQ(unitAround(c, "// in block macro"),
              "\tlist_for_each_entry(odsp, &dsp_ilist, list) {\n\t\tprintk(odsp); // in block macro\n"
              "\t\tfor_each_cpu (cpu, mask) {\n\t\t\trun(cpu); // nested block macro\n\t\t}\n\t}\n");
}

// JavaScript: a destructured parameter is no one-line function, a default
// value inside the parameter list ends no header, and a callback's body is a
// function's body though it makes no unit.
TEST(EnclosingUnit, DestructuredParametersAndCallbacks) {
    const std::string_view steps =
        "async function steps (pkg, { order, root }) {\n"
        "  go(root) // destructured\n"
        "}\n";
    const std::string_view fetching =
        "function fetching ({\n"
        "  request,\n"
        "  dispatcher = getGlobal() // undici\n"
        "}) {\n"
        "  run(request) // defaults above\n"
        "}\n";
    const std::string_view callback =
        "registry = new Registry((ref) => {\n"
        "  const stream = ref.deref() // callback\n"
        "})\n"
        "const top = 1 // file scope\n";
    const std::string body = std::string(steps) + std::string(fetching) + std::string(callback);
    EXPECT_EQ(unitAround(body, "// destructured", profileOf("a.js")), steps);
    EXPECT_EQ(unitAround(body, "// defaults above", profileOf("a.js")), fetching);
    Result<EnclosingUnits> units = EnclosingUnits::build(body, {}, profileOf("a.js"));
    ASSERT_TRUE(units.has_value());
    const PlainUnits plain(body, profileOf("a.js"));
    for (const auto& [marker, in_body] : {std::pair{"// callback", true}, std::pair{"// file scope", false}}) {
        EXPECT_EQ(units->inFunctionBody(lineOf(body, marker)), in_body) << marker;
        EXPECT_EQ(plain.inFunctionBody(lineOf(body, marker)), in_body) << marker;
    }
}

TEST(EnclosingUnit, UnclosedAndEmptyBodies) {
    EXPECT_EQ(unitAround("fn f() {\n  x // open\n", "// open"), "none");
    Result<EnclosingUnits> empty = EnclosingUnits::build("");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(empty->find(0), std::nullopt);
    EXPECT_EQ(unitAround("def f():\n    pass\n", "pass"), "def f():\n    pass\n");
}

// C and C++: a #define and its continuation lines are the macro's unit; the
// braces of directives open and close no block; no header reaches into one.
TEST(EnclosingUnit, PreprocessorLines) {
    std::string_view body =
        "#include <stdio.h> // include\n"
        "#define PI 3 // one line\n"
        "#define MAX(a, b) \\\r\n"
        "\t((a) > (b) ? \\\n"
        "\t (a) : (b)) /* in max */\n"
        "#define TWICE(x) \\\n"
        "\tx x\n"
        "void h(int x)\n"
        "{\n"
        "#define CHECK(c) if (!(c)) { \\\n"
        "\t\tfail(); } // in check\n"
        "#define DONE }\n"
        "# if X // in if\n"
        "\twork(x); // in h\n"
        "#endif\n"
        "}\n";
    const std::string max = "#define MAX(a, b) \\\r\n\t((a) > (b) ? \\\n\t (a) : (b)) /* in max */\n";
    const std::string h(body.substr(body.find("void h")));
    EXPECT_EQ(unitAround(body, "// include", profileOf("a.c")), "none");
    EXPECT_EQ(unitAround(body, "// one line", profileOf("a.c")), "#define PI 3 // one line\n");
    EXPECT_EQ(unitAround(body, "#define MAX", profileOf("a.c")), max);
    EXPECT_EQ(unitAround(body, "/* in max */", profileOf("a.c")), max);
    EXPECT_EQ(unitAround(body, "// in check", profileOf("a.c")),
              "#define CHECK(c) if (!(c)) { \\\n\t\tfail(); } // in check\n");
    EXPECT_EQ(unitAround(body, "#define DONE", profileOf("a.c")), "#define DONE }\n");
    EXPECT_EQ(unitAround(body, "// in if", profileOf("a.c")), h);
    EXPECT_EQ(unitAround(body, "// in h", profileOf("a.c")), h);
    // '#' opens a comment under the generic rule: no macros, and the brace in
    // CHECK's continuation line closes h.
    EXPECT_EQ(unitAround(body, "/* in max */"), "none");
    EXPECT_EQ(unitAround(body, "// in h"), "none");

    // An #else or #elif branch that repeats a brace of the branch before
    // counts none, at any depth; branches that hold whole functions count
    // theirs.
    std::string_view branches =
        "static void dsp_cmx_send(void *arg)\n"
        "{\n"
        "#ifdef CMX_CONF_DEBUG\n"
        "\tif (0) {\n"
        "#else\n"
        "\tif (members == 2) {\n"
        "#endif\n"
        "\t\twork(); // in branch\n"
        "\t}\n"
        "#if A\n"
        "# ifdef B\n"
        "\tif (b) {\n"
        "# elif C\n"
        "\tif (c) {\n"
        "# endif\n"
        "#else\n"
        "# ifndef D\n"
        "\tif (d) {\n"
        "# endif\n"
        "#endif\n"
        "\t}\n"
        "}\n"
        "#endif // unopened\n"
        "#ifdef CONFIG_HIGHMEM\n"
        "static int kclist_add_private(void)\n"
        "{\n"
        "\treturn 0; // in the first branch\n"
        "}\n"
        "#else\n"
        "static int\n"
        "get_sparsemem_vmemmap_info(struct kcore_list *ent)\n"
        "{\n"
        "\tdone(); // in the else branch\n"
        "}\n"
        "#endif\n";
    const std::string send(branches.substr(0, branches.find("#endif // unopened")));
    EXPECT_EQ(unitAround(branches, "// in branch", profileOf("a.c")), send);
    EXPECT_EQ(unitAround(branches, "// in the first branch", profileOf("a.c")),
              "static int kclist_add_private(void)\n{\n\treturn 0; // in the first branch\n}\n");
    EXPECT_EQ(unitAround(branches, "// in the else branch", profileOf("a.c")),
              "static int\nget_sparsemem_vmemmap_info(struct kcore_list *ent)\n{\n"
              "\tdone(); // in the else branch\n}\n");
    Result<EnclosingUnits> units = EnclosingUnits::build(branches, {}, profileOf("a.c"));
    ASSERT_TRUE(units.has_value());
    EXPECT_EQ(units->blockHead(lineOf(branches, "// in branch")), "if (0)");
}

// Where a line stands among the blocks: in a function body or not, and the
// header of the brace open at its start.
TEST(EnclosingUnit, BodiesAndBlockHeads) {
    std::string_view body =
        "namespace n {\n"
        "extern \"C\" {\n"
        "typedef struct {\n"
        "\tint a; // field\n"
        "} pair_t;\n"
        "enum color {\n"
        "\tRED = 1, // enumerator\n"
        "\tGREEN\n"
        "};\n"
        "/* shades\n"
        "   of grey */ enum shade // dark\n"
        "{\n"
        "\tDARK,\n"
        "};\n"
        "class A {\n"
        "\tint m; // member\n"
        "\tvoid f() {\n"
        "\t\tx = 1; // method body\n"
        "\t}\n"
        "};\n"
        "int g(int x)\n"
        "{\n"
        "\tstruct { int b; } s = {\n"
        "\t\t2, // nested\n"
        "\t};\n"
        "\tlist_for_each_entry(pos, head, member) {\n"
        "\t\tpos->n = x; // in block macro\n"
        "\t}\n"
        "\treturn x; // function body\n"
        "}\n"
        "#define SQ(x) \\\n"
        "\t((x) * (x)) // macro\n"
        "}\n"
        "}\n"
        "int top; // file scope\n";
    struct Case {
        std::string_view marker;
        bool in_body;
        std::string_view head;
        bool in_macro = false;
    };
    const Case cases[] = {
        {"namespace n", false, ""},
        {"extern", false, "namespace n"},
        {"// field", false, "typedef struct"},
        {"} pair_t;", false, "typedef struct"},
        {"// enumerator", false, "enum color"},
        {"GREEN", false, "enum color"},
        {"DARK", false, "enum shade"},  // the comments around it are no part of it
        {"// member", false, "class A"},
        {"void f()", false, "class A"},  // a function's own header line is not in its body
        {"// method body", true, "void f()"},
        {"\t}\n};", true, "void f()"},  // the line that closes it is
        {"// nested", true, "struct { int b; } s ="},
        {"// in block macro", true, "list_for_each_entry(pos, head, member)"},
        {"\t}\n\treturn x;", true, "list_for_each_entry(pos, head, member)"},
        {"// function body", true, "int g(int x)"},
        {"// macro", false, "extern \"C\"", true},
        {"int top", false, ""},
    };
    Result<EnclosingUnits> units = EnclosingUnits::build(body, {}, profileOf("a.c"));
    ASSERT_TRUE(units.has_value());
    const PlainUnits plain(body, profileOf("a.c"));
    for (const Case& c : cases) {
        const uint64_t line = lineOf(body, c.marker);
        EXPECT_EQ(units->inFunctionBody(line), c.in_body) << c.marker;
        EXPECT_EQ(units->blockHead(line), c.head) << c.marker;
        EXPECT_EQ(units->inMacro(line), c.in_macro) << c.marker;
        EXPECT_EQ(plain.blockHead(line), c.head) << c.marker;
    }
}

// Generated bodies from lines that exercise every pass, read as a file of
// no language's, as C and as shell, with the classes given or
// classed by the units themselves; every line start and a few positions
// inside lines are asked of both forms.
TEST(EnclosingUnit, AgreesWithThePlainSearchOnGeneratedBodies) {
    const std::array<std::string_view, 82> pieces = {
        "def f(x):", "async def g():", "@decorator", "pass", "return x", "x = 1", "", "   ", "\t",
        "fn f(a) {", "if (x) {", "} else {", "}", "{", "}}", "function k() {", "const g = (x) => {",
        "f(a) = {", "int main()", "void h(int a);", "// note {", "# hash {", "/* block {", "*/", "'str {'",
        "\"s } \\\" {\"", "`tick {`", "match x {", "for (;;) {", "x, y) {", "\\\\ tex {", "class A:", "return;",
        "a => {", "end of note. */", "int", "foo (void)", "namespace n(x) {", "namespace {", "enum e {",
        "} T;", "#define M(x) \\", "# define N {", "#if X {", "y } \\", "\\", "#endif }", "#error it's {",
        "a##b {", "extern \"C\" {", "#include <a{>", "#ifdef D", "#else", "# elif Y {", "each (p, h) {",
        "loop(x) {", "*star(int a)", "/* c */ f(x)", "{ /* lone */", "private def p(x)", "} elseif (x) {",
        "foreach ($a as $b) {", "run((a, b) => {", "on('x', function () {", "f () {", "cat <<EOF", "EOF",
        "echo $# '{", "a#b {", "int f() { g(); }", "} else if (x) {", "x := f()", "auto l = [&](int y) {",
        "g(a, [&](int y) {", "{ h(); }", "a(); if (b) { c(); }", "class Q<", "T = X<Y>,", "> extends B {",
        "> b) {", "(a) => void", "template <"};
    std::mt19937 random(20261214);
    size_t asked = 0;
    size_t found = 0;
    size_t in_body = 0;
    for (int round = 0; round < 600; ++round) {
        const LanguageProfile& language = profileOf(round % 3 == 0 ? "a.x" : round % 3 == 1 ? "a.c" : "a.sh");
        std::string body;
        int lines = std::uniform_int_distribution<int>(0, 40)(random);
        for (int i = 0; i < lines; ++i) {
            body.append(std::uniform_int_distribution<int>(0, 3)(random) * 2, ' ');
            body += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
            if (i + 1 < lines || random() % 2) body += random() % 8 == 0 ? "\r\n" : "\n";
        }
        std::vector<SpanClass> classes;
        if (round % 4 >= 2) {
            classes.resize(body.size());
            classifySpans(body, classes, language.lexer_rule);
        }
        Result<EnclosingUnits> units = EnclosingUnits::build(body, classes, language);
        ASSERT_TRUE(units.has_value());
        PlainUnits plain(body, language);
        for (uint64_t p = 0; p <= body.size(); ++p) {
            if (p != 0 && body[p - 1] != '\n' && random() % 5 != 0) continue;
            std::optional<UnitRange> unit = units->find(p);
            ASSERT_EQ(unit, plain.find(p)) << "round " << round << " position " << p << "\n" << body;
            ASSERT_EQ(units->inFunctionBody(p), plain.inFunctionBody(p)) << "round " << round << " position " << p;
            ASSERT_EQ(units->blockHead(p), plain.blockHead(p)) << "round " << round << " position " << p;
            ASSERT_EQ(units->inMacro(p), plain.inMacro(p)) << "round " << round << " position " << p;
            ++asked;
            found += unit.has_value();
            in_body += units->inFunctionBody(p);
        }
    }
    // Both answers are common: the generator is not degenerate.
    EXPECT_GT(found, asked / 10);
    EXPECT_LT(found, asked * 4 / 5);
    EXPECT_GT(in_body, asked / 20);
}

}  // namespace
}  // namespace prask

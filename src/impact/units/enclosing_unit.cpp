#include "impact/units/enclosing_unit.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "common/bytes.h"
#include "impact/languages/def_forms.h"
#include "impact/lexer/text_bytes.h"
#include "impact/lexer/word_chars.h"
#include "impact/units/unit_header.h"
#include "impact/units/unit_name.h"
#include "search/simd_bytes.h"
#include "search/substring.h"

namespace prask {

namespace {

// The most lines a header runs over above its brace's: a TypeScript head
// with type parameters and a destructured, typed parameter runs over 20.
constexpr uint32_t kMaxHeaderLinesAdded = 32;
// The most lines a conditional's branches of heads run over above its `#endif`.
constexpr uint32_t kMaxConditionalLines = 64;
// The longest line whose own functions are units of it.
constexpr uint64_t kMaxOneLineUnitBytes = 1024;
// The most lines a def's parameters run over.
constexpr uint32_t kMaxSignatureLines = 64;
// Blank lines a header may leave between itself and a lone '{'.
constexpr uint32_t kMaxBlankLinesAboveBrace = 2;
// The most overload signatures taken into a function's unit, and the most
// lines one of them runs over.
constexpr uint32_t kMaxOverloads = 64;
constexpr uint32_t kMaxOverloadLines = 16;
// The most blank and comment lines (a signature's documentation) between two.
constexpr uint32_t kMaxLinesBetweenOverloads = 256;
// The longest expression of an arrow function without braces.
constexpr uint64_t kMaxArrowBytes = 64 * 1024;

std::string_view trimLeft(std::string_view text) {
    while (!text.empty() && isWhitespace(byteAt(text, 0))) text.remove_prefix(1);
    return text;
}

std::string_view trimWhitespace(std::string_view text) {
    text = trimLeft(text);
    while (!text.empty() && isWhitespace(byteAt(text, text.size() - 1))) text.remove_suffix(1);
    return text;
}

uint32_t indentOf(std::string_view line) {
    uint32_t indent = 0;
    while (indent < line.size() && isBlank(byteAt(line, indent))) ++indent;
    return indent;
}

bool isDefLine(std::string_view line) {
    std::string_view trimmed = skipDefVisibility(trimLeft(line));
    return trimmed.starts_with("def ") || trimmed.starts_with("async def ");
}

// `namespace std _GLIBCXX_VISIBILITY(default)` has the parentheses of a
// function header.
bool isNamespaceHeader(std::string_view header) {
    constexpr std::string_view kWord = "namespace";
    return header.starts_with(kWord) && (header.size() == kWord.size() || !isWordByte(byteAt(header, kWord.size())));
}

// A header shaped as a call: a name, blanks, then '(' (`list_for_each_entry(pos,
// head, member)`), nothing before the name.
bool isCallShaped(std::string_view header) {
    if (header.empty() || !isWordByte(byteAt(header, 0)) || isAsciiDigit(byteAt(header, 0))) return false;
    size_t at = 1;
    while (at < header.size() && isWordByte(byteAt(header, at))) ++at;
    while (at < header.size() && isBlank(byteAt(header, at))) ++at;
    return at < header.size() && header[at] == '(';
}

// The header past its leading annotations (`@SuppressWarnings("removal")`
// before `public class A`): their parentheses are no parameter list.
std::string_view withoutAnnotations(std::string_view header) {
    while (header.starts_with('@')) {
        size_t at = 1;
        while (at < header.size() && (isWordByte(byteAt(header, at)) || header[at] == '.')) ++at;
        while (at < header.size() && isBlank(byteAt(header, at))) ++at;
        if (at < header.size() && header[at] == '(') {
            for (int depth = 0; at < header.size(); ++at) {
                if (header[at] == '(') ++depth;
                if (header[at] == ')' && --depth == 0) break;
            }
            ++at;
        }
        header = trimWhitespace(header.substr(std::min(at, header.size())));
    }
    return header;
}

// Whether a '<' of the header is left open at its end: type arguments
// (`Observable<`), no comparison nor arrow.
bool leavesAngleOpen(std::string_view header) {
    int depth = 0;
    for (size_t i = 0; i < header.size(); ++i) {
        const char before = i > 0 ? header[i - 1] : ' ';
        const char after = i + 1 < header.size() ? header[i + 1] : ' ';
        if (header[i] == '<' && after != '=' && after != '<' && before != '<') ++depth;
        if (header[i] == '>' && before != '=' && before != '-' && depth > 0) --depth;
    }
    return depth > 0;
}

// Whether one of `bytes` stands in the text outside angle brackets (type
// arguments); an arrow's '>' closes none.
bool holdsOutsideAngles(std::string_view text, std::string_view bytes) {
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') ++depth;
        if (c == '>' && depth > 0 && !(i > 0 && (text[i - 1] == '=' || text[i - 1] == '-'))) --depth;
        if (depth == 0 && bytes.find(c) != std::string_view::npos) return true;
    }
    return false;
}

// Whether one of `words` is a word of the text.
bool holdsAnyWord(std::string_view text, std::span<const std::string_view> words) {
    return anyAsciiWord(text, [words](std::string_view word) { return std::ranges::find(words, word) != words.end(); });
}

// Whether a word before the header's first '(' heads a type with a
// constructor's parameters (`data class Point(val x: Int) {`).
bool headsConstructedType(std::string_view header, const LanguageProfile& language) {
    if (language.constructor_heads.empty()) return false;
    return holdsAnyWord(header.substr(0, std::min(header.find('('), header.size())), language.constructor_heads);
}

// Where every function's head holds a head word: whether the header's first
// line holds one and opens no control block, so a control word leading a
// later line is an argument's label (Swift's `func f(` / `for output: T,`).
bool headsWordedFunction(std::string_view header, const LanguageProfile& language) {
    if (language.head_words.empty()) return false;
    const std::string_view first = header.substr(0, std::min(header.find('\n'), header.size()));
    return holdsAnyWord(first, language.head_words) && !opensControlBlock(first, language);
}

// Whether a line opens with a method's name and its list: `inject(a) {`,
// `async load<T>(`, `get size() {`, `*entries() {`.
bool startsMethodHead(std::string_view line) {
    size_t at = 0;
    for (;;) {
        while (at < line.size() && (isBlank(byteAt(line, at)) || line[at] == '*')) ++at;
        const size_t end = wordBytesEnd(line, at);
        if (end == at || isAsciiDigit(byteAt(line, at))) return false;
        size_t next = blanksEnd(line, end);
        if (next < line.size() && line[next] == '<') {  // type parameters: `load<T extends X>(`
            int depth = 0;
            for (; next < line.size(); ++next) {
                if (line[next] == '<') ++depth;
                if (line[next] == '>' && line[next - 1] != '=' && --depth == 0) break;
            }
            if (next == line.size()) return false;
            next = blanksEnd(line, next + 1);
        }
        if (next < line.size() && line[next] == '(') return true;
        const std::string_view word = line.substr(at, end - at);
        if (word != "async" && word != "get" && word != "set" && word != "static") return false;
        at = end;
    }
}

bool namesFunction(std::string_view header, const LanguageProfile& language) {
    header = withoutVisibilityScope(withoutAnnotations(header), language);
    if (!bodiedWordOf(header, language).empty()) return true;
    if (headsConstructedType(header, language)) return false;
    // `(): Observable<{` opens a type literal in the head's type, no body.
    if (language.angle_type_literals && leavesAngleOpen(header)) return false;
    if (holdsFunctionWord(header, language)) return true;
    if (!language.head_words.empty() && !holdsAnyWord(header, language.head_words)) return false;
    if (assignsBeforeParameters(header)) return false;
    header = withoutWhereClause(header);
    size_t open = header.find('(');
    if (open == header.npos) return false;
    size_t close = header.rfind(')');
    if (close == header.npos || close < open) return false;
    // The tail may list exceptions (`throws A, B`) or name a return type
    // (`-> std::pair<int, int>`, TypeScript's `): Promise<Result<D, E>>`).
    std::string_view tail = header.substr(close + 1);
    for (std::string_view cut : {"throws", "->"}) tail = tail.substr(0, std::min(tail.find(cut), tail.size()));
    // Where a head word marks every function's head, a return type after ':' may hold type
    // arguments too (Kotlin's `): Map<K, R> {`).
    if (language.return_annotations || !language.head_words.empty()) return !holdsOutsideAngles(tail, ",;=");
    return tail.find_first_of(",;=") == tail.npos;
}

// Whether the line's code opens with a compile condition's word (Swift's
// `#if os(iOS)`, `#else`, `#endif`), which no header continues.
bool opensCompileCondition(std::string_view code) {
    if (!code.starts_with('#')) return false;
    size_t end = 1;
    while (end < code.size() && isWordByte(byteAt(code, end))) ++end;
    const std::string_view word = code.substr(1, end - 1);
    return word == "if" || word == "elseif" || word == "else" || word == "endif";
}

// Whether a line led by '}' closes an item (`},`, `})`) or a destructuring
// on the left of an assignment (`} = require('x')`, not `} == x`).
bool closesItem(std::string_view line) {
    const size_t after = line.find_first_not_of("})];, \t");
    if (after == std::string_view::npos) return true;
    return line[after] == '=' && (after + 1 == line.size() || (line[after + 1] != '=' && line[after + 1] != '>'));
}

// Whether the text ends with the word `return`.
bool endsWithReturn(std::string_view text) {
    constexpr std::string_view kWord = "return";
    return text.ends_with(kWord) &&
           (text.size() == kWord.size() || !isWordByte(byteAt(text, text.size() - kWord.size() - 1)));
}

// Whether a line at a def's indent goes on with its block: one of the
// language's clause words leads it (Ruby's `rescue`, `else`, `ensure`).
bool continuesDefBlockIn(std::string_view line, const LanguageProfile& language) {
    const std::string_view code = trimLeft(line);
    return std::ranges::any_of(language.def_clause_words, [code](std::string_view word) {
        return code.starts_with(word) && (code.size() == word.size() || !isWordByte(byteAt(code, word.size())));
    });
}

// Whether some line is a def line. Only the lines that hold "def " are
// read, which is much cheaper than reading every line.
bool hasDefLine(std::string_view body) {
    for (Position at = findSubstring(body, 0, "def "); at; at = findSubstring(body, *at + 1, "def ")) {
        const size_t feed = body.rfind('\n', *at);
        const uint64_t start = feed == std::string_view::npos ? 0 : feed + 1;
        if (isDefLine(body.substr(start, *at + 4 - start))) return true;
    }
    return false;
}

}  // namespace

EnclosingUnits::EnclosingUnits(std::string_view body, std::span<const SpanClass> classes,
                               const LanguageProfile& language, std::pmr::memory_resource* memory)
    : body_(body),
      given_classes_(classes),
      own_classes_(memory),
      language_(&language),
      directives_(memory),
      line_starts_(memory),
      indents_(memory),
      innermost_def_(memory),
      open_brace_at_end_(memory),
      def_blocks_(memory),
      arrow_units_(memory),
      arrows_unless_held_(memory),
      braces_(memory) {}

Result<EnclosingUnits> EnclosingUnits::build(std::string_view body, std::span<const SpanClass> classes,
                                             const LanguageProfile& language,
                                             std::pmr::memory_resource* memory) {
    // Lines and braces are numbered in 32 bits.
    if (body.size() >= EnclosingUnits::kUnknown) return fail(Error::TooLarge);
    try {
        const bool given = classes.size() == body.size();
        EnclosingUnits units(body, given ? classes : std::span<const SpanClass>(), language, memory);
        if (!given) {
            units.own_classes_.resize(body.size());
            classifySpans(body, units.own_classes_, language.lexer_rule);
        }
        units.indexLinesAndBraces();
        units.indexDefBlocks();
        units.indexArrowUnits();
        units.indexExpressionBodies();
        return units;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

// The brace stack at the end of a line is the chain of `parent` links from
// the innermost brace open there; a brace's block closes where the stack pops
// it, which is where a depth count started at the brace comes back to 0. Only
// line feeds and braces act, and with a preprocessor '#', so they are
// found 64 bytes at a time. A directive's braces are skipped: a macro that
// opens or closes a block does not upset the nesting; nor do the branches
// of a conditional that repeat a brace of the branch before.
void EnclosingUnits::indexLinesAndBraces() {
    // Shell's `\{` is a literal brace (`[[ $x =~ \{ ]]`), no block.
    auto escapedInShell = [this](uint64_t at) { return language_->escaped_brackets && isEscapedAt(body_, at); };
    std::pmr::vector<uint32_t> stack(line_starts_.get_allocator());
    line_starts_.push_back(0);
    uint64_t directive_end = 0;  // the end of the last directive met
    auto visit = [&](uint64_t at) {
        const char b = body_[at];
        if (b == '\n') {
            line_starts_.push_back(at + 1);
            open_brace_at_end_.push_back(stack.empty() ? kNone : stack.back());
        } else if (classAt(at) != SpanClass::Code || at < directive_end) {
            return;
        } else if (b == '#') {
            if (std::optional<std::string_view> word = directiveWordAt(body_, at)) {
                const uint32_t nesting = stack.empty() ? kNone : stack.back();
                directive_end = directives_.add(body_, line_starts_.back(), *word, nesting);
            }
        } else if (directives_.inSkippedBranch() || escapedInShell(at)) {
            return;
        } else if (b == '{') {
            braces_.push_back({at, UINT64_MAX, stack.empty() ? kNone : stack.back(), kUnknown});
            stack.push_back(static_cast<uint32_t>(braces_.size() - 1));
        } else if (!stack.empty()) {
            braces_[stack.back()].close = at;
            stack.pop_back();
        }
    };
    const __m128i line_feed = simd::broadcast('\n');
    const __m128i open = simd::broadcast('{');
    const __m128i close = simd::broadcast('}');
    const __m128i hash = simd::broadcast('#');
    const bool directives = language_->preprocessor;
    const char* const data = body_.data();
    uint64_t i = 0;
    for (; i + 64 <= body_.size(); i += 64) {
        uint64_t acts = simd::eqMask64(data + i, line_feed) | simd::eqMask64(data + i, open) |
                        simd::eqMask64(data + i, close);
        if (directives) acts |= simd::eqMask64(data + i, hash);
        for (; acts != 0; acts &= acts - 1) visit(i + static_cast<uint64_t>(std::countr_zero(acts)));
    }
    for (; i < body_.size(); ++i) {
        const char b = body_[i];
        if (b == '\n' || b == '{' || b == '}' || (directives && b == '#')) visit(i);
    }
    open_brace_at_end_.resize(line_starts_.size(), stack.empty() ? kNone : stack.back());
}

// Def blocks nest or lie apart: a def line inside another's block is indented
// deeper, so its block ends no later. One pass with a stack of open blocks
// finds each block's end, a second gives every line its innermost block.
// A body without def lines has none, and no line needs its indent or its
// innermost block.
void EnclosingUnits::indexDefBlocks() {
    if (!language_->function_words.def || !hasDefLine(body_)) return;
    indents_.resize(line_starts_.size());
    // A line a string runs on into (a triple-quoted text, a string continued
    // by a backslash) keeps no indent: it neither ends a block nor leaves one,
    // whatever its column.
    for (uint32_t line = 0; line < line_starts_.size(); ++line) {
        indents_[line] = continuesString(line) ? kStringLine : indentOf(lineText(line));
    }
    const uint32_t lines = static_cast<uint32_t>(line_starts_.size());
    std::pmr::vector<uint32_t> open(line_starts_.get_allocator());
    uint32_t last_filled = kNone;
    for (uint32_t line = 0; line < lines; ++line) {
        std::string_view text = lineText(line);
        if (std::ranges::all_of(text, [](char c) { return isLineSpace(static_cast<uint8_t>(c)); })) continue;
        while (!open.empty() && indents_[def_blocks_[open.back()].line] >= indents_[line] &&
               !(indents_[def_blocks_[open.back()].line] == indents_[line] && continuesDefBlockIn(text, *language_))) {
            def_blocks_[open.back()].end = lineEnd(last_filled);
            open.pop_back();
        }
        // A `def` in a docstring's example is text.
        if (indents_[line] != kStringLine && isDefLine(text) &&
            classAt(line_starts_[line] + indents_[line]) == SpanClass::Code) {
            def_blocks_.push_back({line, open.empty() ? kNone : open.back(), 0});
            open.push_back(static_cast<uint32_t>(def_blocks_.size() - 1));
            line = signatureEnd(line);  // its parameters' lines are its own, whatever their indent
        }
        last_filled = line;
    }
    for (uint32_t block : open) def_blocks_[block].end = lineEnd(last_filled);

    innermost_def_.assign(lines, kNone);
    open.clear();
    uint32_t next_block = 0;
    for (uint32_t line = 0; line < lines; ++line) {
        while (!open.empty() && def_blocks_[open.back()].end <= line_starts_[line]) open.pop_back();
        if (next_block < def_blocks_.size() && def_blocks_[next_block].line == line) open.push_back(next_block++);
        innermost_def_[line] = open.empty() ? kNone : open.back();
    }
}

// The last line of the def's signature on `line`: parameters run over lines
// while a bracket stays open, and their `):` may stand at the def's indent.
// A signature left open is the def line alone.
uint32_t EnclosingUnits::signatureEnd(uint32_t line) const {
    const uint32_t last = std::min<uint32_t>(line + kMaxSignatureLines, static_cast<uint32_t>(line_starts_.size() - 1));
    int depth = 0;
    for (uint32_t at_line = line; at_line <= last; ++at_line) {
        for (uint64_t at = line_starts_[at_line], end = lineEnd(at_line); at < end; ++at) {
            if (classAt(at) != SpanClass::Code) continue;
            const char c = body_[at];
            if (c == '(' || c == '[' || c == '{') ++depth;
            if (c == ')' || c == ']' || c == '}') --depth;
        }
        if (depth <= 0) return at_line;
    }
    return line;
}

// Whether a string left open at the end of the line before runs on into the line.
bool EnclosingUnits::continuesString(uint32_t line) const {
    return line > 0 && classAt(line_starts_[line] - 1) == SpanClass::String;
}

uint32_t EnclosingUnits::lineOf(uint64_t position) const {
    auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), position);
    return static_cast<uint32_t>(after - line_starts_.begin() - 1);
}

uint64_t EnclosingUnits::lineEnd(uint32_t line) const {
    return line + 1 < line_starts_.size() ? line_starts_[line + 1] : body_.size();
}

std::string_view EnclosingUnits::lineText(uint32_t line) const {
    uint64_t start = line_starts_[line];
    uint64_t end = lineEnd(line);
    if (end > start && body_[end - 1] == '\n') --end;
    return body_.substr(start, end - start);
}

std::optional<UnitRange> EnclosingUnits::find(uint64_t position) {
    position = std::min<uint64_t>(position, body_.size());
    uint32_t line = lineOf(position);
    if (const DirectiveLines::Directive* macro = macroAt(line)) return UnitRange{macro->start, macro->end};
    if (std::optional<UnitRange> block = findDefBlock(line, position)) return block;
    // An arrow without braces holds the line unless a unit opens inside it.
    // One a brace unit holds is that unit's where its name does not hold it
    // (`obs.get = () => value` in a function).
    bool unless_held = false;
    const std::optional<UnitRange> arrow = arrowUnitAt(position, unless_held);
    std::optional<UnitRange> unit = braceUnit(line, position);
    if (arrow && (!unit || (unit->start <= arrow->start && !unless_held))) return arrow;
    return unit;
}

// The unit of the brace blocks around the line, as find() answers without
// def blocks, macros and arrows.
std::optional<UnitRange> EnclosingUnits::braceUnit(uint32_t line, uint64_t position) {
    if (std::optional<UnitRange> one = oneLineUnit(line, position)) return one;
    uint32_t open = open_brace_at_end_[line];
    uint32_t unit = open == kNone ? kNone : unitBraceFrom(open);
    if (unit == kNone) return signatureUnit(line);
    if (isParameterType(braces_[open])) {
        if (std::optional<UnitRange> signature = signatureUnit(line)) return signature;
    }
    // A head inside a unit, over lines (an anonymous class's method above
    // its `throws` and '{'), is the head's own function's.
    if (continuesHeaderAbove(line)) {
        if (std::optional<UnitRange> signature = signatureUnit(line)) return signature;
    }
    const Brace& brace = braces_[unit];
    return UnitRange{unitStart(brace), lineEnd(lineOf(brace.close))};
}

// Where a brace unit starts: its header, or in a language that writes
// overload signatures, the first of those of the same name that stand right
// above it (comment and blank lines between allowed).
uint64_t EnclosingUnits::unitStart(const Brace& brace) const {
    const uint64_t start = headerStart(brace);
    if (!language_->overload_signatures) return start;
    const std::string_view name =
        unitNameInHeader(trimWhitespace(body_.substr(start, brace.position - start)), *language_);
    if (name.empty()) return start;
    uint32_t top = lineOf(start);
    for (uint32_t overloads = 0; overloads < kMaxOverloads && top > 0; ++overloads) {
        uint32_t last = top - 1;
        for (uint32_t blanks = 0; last > 0 && codeOfLine(last).empty() && blanks < kMaxLinesBetweenOverloads; ++blanks) {
            --last;
        }
        if (!codeOfLine(last).ends_with(';')) break;
        // The signature's first line: up while a parenthesis it closes stays open.
        uint32_t first = last;
        int64_t balance = parenBalanceOf(last);
        while (balance < 0 && first > 0 && last - first < kMaxOverloadLines) balance += parenBalanceOf(--first);
        const std::string_view signature =
            trimWhitespace(body_.substr(line_starts_[first], lineEnd(last) - line_starts_[first]));
        if (balance != 0 || unitNameInHeader(signature, *language_) != name || !isSignature(first, last)) {
            break;
        }
        top = first;
    }
    return line_starts_[top];
}

// Whether the statement on lines [first, last] declares a function, not
// calls it: it holds the function word, or a return type follows its list
// (`pipe<A>(op: Op<T, A>): Observable<A>;`, not `main();`).
bool EnclosingUnits::isSignature(uint32_t first, uint32_t last) const {
    const std::string_view text = body_.substr(line_starts_[first], lineEnd(last) - line_starts_[first]);
    if (holdsFunctionWord(text, *language_)) return true;
    for (uint64_t at = line_starts_[first], end = lineEnd(last); at < end; ++at) {
        if (body_[at] != ')' || classAt(at) != SpanClass::Code) continue;
        uint64_t next = at + 1;
        while (next < end && isWhitespace(byteAt(body_, next))) ++next;
        if (next < end && body_[next] == ':') return true;
    }
    return false;
}

// '(' minus ')' in the code of the line.
int64_t EnclosingUnits::parenBalanceOf(uint32_t line) const {
    int64_t balance = 0;
    for (uint64_t at = line_starts_[line], end = lineEnd(line); at < end; ++at) {
        if (classAt(at) != SpanClass::Code) continue;
        balance += (body_[at] == '(') - (body_[at] == ')');
    }
    return balance;
}

// Arrow functions assigned without braces, each from its line to its
// expression's end: a ';' or ',' outside brackets, a bracket it did not
// open, a blank line, or a line at its indent or less that does not go on
// with it (a leading '.', operator or bracket continues). Keys' arrows
// (`f: (x) => x`) and those passed or returned stay with the unit around
// them. An arrow inside another's expression is part of it.
void EnclosingUnits::indexArrowUnits() {
    if (!language_->braceless_arrows) return;
    uint64_t covered = 0;  // the end of the last arrow unit
    for (Position at = findSubstring(body_, 0, "=>"); at; at = findSubstring(body_, *at + 2, "=>")) {
        if (*at < covered || classAt(*at) != SpanClass::Code) continue;
        const uint32_t line = lineOf(*at);
        const std::string_view header = trimWhitespace(body_.substr(line_starts_[line], *at + 2 - line_starts_[line]));
        const HeaderFunction function = functionOfHeader(header, *language_);
        // An '=' of its own assigns it (`const f = (x) =>`, `exports.f = x =>`), not a key's ':', nor
        // a default inside brackets (`const { make = () => new T() } = options;`).
        if (function.form != ExpressionFunction::Assigned || header.find('=') + 2 >= header.size() ||
            function.name.empty() || opensBrackets(line_starts_[line], *at)) {
            continue;
        }
        uint64_t next = *at + 2;
        while (next < body_.size() && (isWhitespace(byteAt(body_, next)) || classAt(next) == SpanClass::Comment)) ++next;
        if (next < body_.size() && body_[next] == '{') continue;  // a body of braces: a brace unit
        // A function expression with its own braces (`=> function getDefaultMiddleware(options) {`) is
        // the brace unit.
        if (body_.substr(next).starts_with("function") && next + 8 < body_.size() && !isWordByte(byteAt(body_, next + 8))) {
            continue;
        }
        const uint64_t end = arrowEnd(*at + 2, indentOf(lineText(line)));
        arrow_units_.push_back({line_starts_[line], end});
        arrows_unless_held_.push_back(!holdsAssignedFunction(header, function.name, *language_));
        covered = end;
    }
}

// Functions whose head an '=' ends, each from its head's line to its
// expression's end, read as an arrow's (Kotlin's `fun area() = w * h`,
// `fun f(x: Int): Int =` above its expression's lines). The '=' follows the
// parameters' ')' outside brackets, a return type between; a '{' before it
// opens a body of braces, a brace unit.
void EnclosingUnits::indexExpressionBodies() {
    const std::string_view word = language_->expression_body_word;
    if (word.empty()) return;
    uint64_t covered = 0;  // the end of the last unit
    for (Position at = findSubstring(body_, 0, word); at; at = findSubstring(body_, *at + word.size(), word)) {
        const uint64_t after = *at + word.size();
        if (*at < covered || classAt(*at) != SpanClass::Code || (*at > 0 && isWordByte(byteAt(body_, *at - 1))) ||
            after >= body_.size() || !isBlank(byteAt(body_, after))) {
            continue;
        }
        const std::optional<uint64_t> equals = expressionBodyStart(after);
        if (!equals) continue;
        const uint32_t line = lineOf(*at);
        const uint64_t end = arrowEnd(*equals + 1, indentOf(lineText(line)));
        arrow_units_.push_back({line_starts_[line], end});
        arrows_unless_held_.push_back(0);  // a named function: a unit inside another's braces too
        covered = end;
    }
}

// After a function word at `from`: the '=' that ends its head, when its
// parameters' ')' comes before it outside brackets and no '{', ';' or
// line of another statement does.
std::optional<uint64_t> EnclosingUnits::expressionBodyStart(uint64_t from) const {
    const uint64_t limit = std::min<uint64_t>(body_.size(), from + kMaxArrowBytes);
    int depth = 0;
    bool parameters = false;
    for (uint64_t at = from; at < limit; ++at) {
        if (classAt(at) != SpanClass::Code) continue;
        const char c = body_[at];
        if (c == '(' || c == '[' || c == '<') ++depth;
        const bool arrow = c == '>' && at > 0 && body_[at - 1] == '-';
        if ((c == ')' || c == ']' || (c == '>' && !arrow)) && depth > 0 && --depth == 0 && c == ')') parameters = true;
        if (depth > 0) continue;
        if (c == '{' || c == ';' || c == '}') return std::nullopt;
        if (c == '=' && parameters && at + 1 < body_.size() && body_[at + 1] != '=') return at;
        // A head without a body ends with its line, unless its return type or
        // its '=' goes on below (`): Map<K, V> =`, `):` above the type).
        if (c == '\n' && parameters) {
            const uint32_t below = lineOf(at) + 1;
            if (below >= line_starts_.size()) return std::nullopt;
            const std::string_view code = codeOfLine(below);
            const std::string_view here = codeOfLine(below - 1);
            if (!code.starts_with('=') && !code.starts_with(':') && !here.ends_with(':') && !here.ends_with('=')) {
                return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// Whether the code in [from, to) leaves a bracket open.
bool EnclosingUnits::opensBrackets(uint64_t from, uint64_t to) const {
    int64_t depth = 0;
    for (uint64_t at = from; at < to; ++at) {
        if (classAt(at) != SpanClass::Code) continue;
        const char c = body_[at];
        depth += (c == '(' || c == '[' || c == '{') - (c == ')' || c == ']' || c == '}');
    }
    return depth > 0;
}

// The end of the arrow function's expression that starts at `from`, for a
// statement at `indent`: after the line where it ends.
uint64_t EnclosingUnits::arrowEnd(uint64_t from, uint32_t indent) const {
    const uint64_t limit = std::min<uint64_t>(body_.size(), from + kMaxArrowBytes);
    int64_t depth = 0;
    for (uint64_t at = from; at < limit; ++at) {
        if (classAt(at) != SpanClass::Code) continue;
        const char c = body_[at];
        if (c == '(' || c == '[' || c == '{') ++depth;
        if ((c == ')' || c == ']' || c == '}') && --depth < 0) return lineEnd(lineOf(at));
        if ((c == ';' || c == ',') && depth == 0) return lineEnd(lineOf(at));
        if (c != '\n' || depth != 0) continue;
        const uint32_t below = lineOf(at) + 1;
        if (below >= line_starts_.size()) break;
        const std::string_view code = codeOfLine(below);
        if (code.empty()) return at + 1;
        const uint32_t below_indent = indentOf(lineText(below));
        if (below_indent <= indent && std::string_view(".?:+-*/%&|^<>=([,").find(code[0]) == std::string_view::npos) {
            return at + 1;
        }
    }
    return limit == body_.size() ? limit : lineEnd(lineOf(limit));
}

// The arrow unit that holds the position, or none.
std::optional<UnitRange> EnclosingUnits::arrowUnitAt(uint64_t position, bool& unless_held) const {
    if (arrow_units_.empty()) return std::nullopt;
    auto after = std::ranges::upper_bound(arrow_units_, position, {}, &UnitRange::start);
    if (after == arrow_units_.begin()) return std::nullopt;
    --after;
    unless_held = arrows_unless_held_[static_cast<size_t>(after - arrow_units_.begin())] != 0;
    return after->end > position ? std::optional<UnitRange>(*after) : std::nullopt;
}

// A line of a signature whose '{' opens on a later line (a parameter
// continued on its own line, a GNU style name under its return type) belongs
// to that function: the first brace after the line, opened where the line
// ends, when its header takes the line in and it is a unit. Where overload
// signatures stand above a body, their object types' braces (`(o: { [K in
// any]: never }): T;`) are passed over to the body's.
std::optional<UnitRange> EnclosingUnits::signatureUnit(uint32_t line) {
    // A line inside a parameter's object type (`function f(props: {` above
    // `  a?: A` above `}) {`) is a line of the head around that type.
    uint32_t parent = open_brace_at_end_[line];
    uint64_t from = lineEnd(line);
    for (uint32_t passed = 0; parent != kNone && passed < kMaxOverloads && isParameterType(braces_[parent]); ++passed) {
        if (braces_[parent].close == UINT64_MAX) return std::nullopt;
        from = braces_[parent].close;
        parent = braces_[parent].parent;
    }
    auto next = std::ranges::lower_bound(braces_, from, {}, &Brace::position);
    if (next == braces_.end() || next->parent != parent) return std::nullopt;
    auto k = static_cast<uint32_t>(next - braces_.begin());
    for (uint32_t passed = 0; language_->overload_signatures && passed < kMaxOverloads && unitBraceFrom(k) != k;
         ++passed) {
        if (next->close == UINT64_MAX) return std::nullopt;
        next = std::ranges::lower_bound(braces_, next->close, {}, &Brace::position);
        if (next == braces_.end() || next->parent != parent) return std::nullopt;
        k = static_cast<uint32_t>(next - braces_.begin());
    }
    const uint64_t start = unitStart(*next);
    if (start > line_starts_[line] || unitBraceFrom(k) != k) return std::nullopt;
    return UnitRange{start, lineEnd(lineOf(next->close))};
}

// Whether the brace opens a parameter's object type, right after its ':',
// inside a parameter list its header leaves open (`function f(props: {`),
// where types are written so.
bool EnclosingUnits::isParameterType(const Brace& brace) const {
    if (!language_->angle_type_literals) return false;
    uint64_t before = brace.position;
    while (before > 0 && isWhitespace(byteAt(body_, before - 1))) --before;
    if (before < 2 || body_[before - 1] != ':' || body_[before - 2] == ':') return false;
    const uint64_t start = headerStart(brace);
    const std::string_view header = trimWhitespace(body_.substr(start, brace.position - start));
    return header.ends_with(':') && !header.ends_with("::") && bracesParameterType(header, *language_);
}

// A unit that opens and closes on the line (`int one(void) { return 1; }`,
// a GNU style body alone under its signature) is the innermost there. Only
// braces that no other brace of the line holds are read, and only those
// whose header does not start with a statement earlier on their line. Of
// several units on the line (`int a(void) { ... } int b(void) { ... }`, Go's
// `func A() { ... }; func B() { ... }`) the one whose body `position` has not
// passed is the unit; each after the first starts where the one before it
// closed (and the ';' after it), and each before another brace ends at its '}'.
std::optional<UnitRange> EnclosingUnits::oneLineUnit(uint32_t line, uint64_t position) {
    const uint64_t start = line_starts_[line];
    const uint64_t end = lineEnd(line);
    // A minified line holds whole programs; its functions are no one line's.
    if (end - start > kMaxOneLineUnitBytes) return std::nullopt;
    std::optional<UnitRange> chosen;
    uint64_t statement = start;  // where the statement of the next brace starts
    auto first = std::ranges::lower_bound(braces_, start, {}, &Brace::position);
    for (auto k = first; k != braces_.end() && k->position < end; ++k) {
        if (k->close >= end || (k->parent != kNone && braces_[k->parent].position >= start)) continue;
        const uint64_t from = statement == start ? start : codeStartFrom(statement, k->position);
        statement = k->close + 1;
        if (followsStatementOnLine(from, k->position)) continue;
        // `function f (pkg, { a, b }) {`: a destructured parameter, no body.
        if (closesUnopenedParenthesis(k->close + 1, end)) continue;
        const BraceKind kind = kindOf(*k);
        if (kind == BraceKind::Block) continue;
        if (kind == BraceKind::UnitUnlessHeld) {
            const uint32_t open = braceOpenAtStart(line);
            if (open != kNone && unitBraceFrom(open) != kNone) continue;
        }
        // A function that starts past the position is not its own: the
        // position stands in the statements before it, which are none.
        if (position < from) break;
        chosen = UnitRange{from == start ? headerStart(*k) : from, end};
        if (position <= k->close) {
            // One before another brace on the line ends at its '}'.
            const auto next = std::ranges::upper_bound(braces_, k->close, {}, &Brace::position);
            if (next != braces_.end() && next->position < end) chosen->end = k->close + 1;
            break;
        }
    }
    return chosen;
}

// The first byte from `from` on that is code and no blank or ';': where a
// statement after another on its line starts.
uint64_t EnclosingUnits::codeStartFrom(uint64_t from, uint64_t limit) const {
    while (from < limit && (isWhitespace(byteAt(body_, from)) || body_[from] == ';' || classAt(from) != SpanClass::Code)) {
        ++from;
    }
    return from;
}

// Whether a code ';' outside parentheses stands between `line_start` and
// the brace: `x = max(a, b); if (c) { d(); }`.
bool EnclosingUnits::followsStatementOnLine(uint64_t line_start, uint64_t brace) const {
    int depth = 0;
    for (uint64_t at = line_start; at < brace; ++at) {
        if (classAt(at) != SpanClass::Code) continue;
        const char c = body_[at];
        if (c == '(') ++depth;
        if (c == ')' && depth > 0) --depth;
        if (c == ';' && depth == 0) return true;
    }
    return false;
}

// Whether the code between the offsets closes a '(' it does not open: it
// stands inside a list that opened before it.
bool EnclosingUnits::closesUnopenedParenthesis(uint64_t from, uint64_t to) const {
    int depth = 0;
    for (uint64_t at = from; at < to; ++at) {
        if (classAt(at) != SpanClass::Code) continue;
        if (body_[at] == '(') ++depth;
        if (body_[at] == ')' && --depth < 0) return true;
    }
    return false;
}

// Whether the lines from `from` to `to` close a type parameter list opened
// above them: a line outside parentheses that starts with the list's closer
// (`> extends Base {` under `class Name<` and its parameters' lines).
// Closers elsewhere count only against openers before them, so comparisons
// close nothing, and arrows (`=>`, `->`) are no closers.
bool EnclosingUnits::closesUnopenedTypeList(uint64_t from, uint64_t to) const {
    const char opener = language_->type_parameters.opener;
    if (opener != '<' && opener != '[') return false;
    const char closer = opener == '<' ? '>' : ']';
    int depth = 0;
    int parentheses = 0;
    bool line_start = true;
    for (uint64_t at = from; at < to; ++at) {
        if (body_[at] == '\n') {
            line_start = true;
            continue;
        }
        if (classAt(at) != SpanClass::Code || isWhitespace(byteAt(body_, at))) continue;
        const char c = body_[at];
        const bool arrow = c == '>' && at > 0 && (body_[at - 1] == '=' || body_[at - 1] == '-');
        if (c == '(') ++parentheses;
        if (c == ')') --parentheses;
        if (c == opener) ++depth;
        if (c == closer && !arrow && depth > 0) --depth;
        else if (c == closer && line_start && parentheses == 0) return true;
        line_start = false;
    }
    return false;
}

// Whether the line's first code byte closes a type parameter list (`> {`).
bool EnclosingUnits::ledByTypeListCloser(uint32_t line) const {
    const char opener = language_->type_parameters.opener;
    if (opener != '<' && opener != '[') return false;
    const char closer = opener == '<' ? '>' : ']';
    for (uint64_t at = line_starts_[line]; at < body_.size() && body_[at] != '\n'; ++at) {
        if (classAt(at) != SpanClass::Code || isWhitespace(byteAt(body_, at))) continue;
        return body_[at] == closer;
    }
    return false;
}

bool EnclosingUnits::inFunctionBody(uint64_t position) { return functionBodyAround(position).has_value(); }

bool EnclosingUnits::opensCallback(const Brace& brace) const {
    const uint64_t start = headerStart(brace);
    const std::string_view header = trimWhitespace(body_.substr(start, brace.position - start));
    const ExpressionFunction form = functionOfHeader(header, *language_).form;
    return form == ExpressionFunction::Argument || form == ExpressionFunction::Operand;
}

std::optional<UnitRange> EnclosingUnits::functionBodyAround(uint64_t position) {
    position = std::min<uint64_t>(position, body_.size());
    const uint32_t line = lineOf(position);
    if (macroAt(line) || findDefBlock(line, position)) return std::nullopt;
    const uint32_t open = braceOpenAtStart(line);
    if (open == kNone) return std::nullopt;
    const uint32_t unit = unitBraceFrom(open);
    // A callback's body is a function's too, though it makes no unit.
    for (uint32_t k = open; k != kNone; k = braces_[k].parent) {
        if (k == unit || opensCallback(braces_[k])) {
            const uint64_t close = braces_[k].close;
            return UnitRange{braces_[k].position, close == UINT64_MAX ? body_.size() : close + 1};
        }
    }
    return std::nullopt;
}

bool EnclosingUnits::inDefBody(uint64_t position) const { return defBodyAround(position).has_value(); }

std::optional<UnitRange> EnclosingUnits::defBodyAround(uint64_t position) const {
    if (def_blocks_.empty()) return std::nullopt;
    const uint32_t line = lineOf(std::min<uint64_t>(position, body_.size()));
    for (uint32_t k = innermost_def_[line]; k != kNone; k = def_blocks_[k].parent) {
        if (def_blocks_[k].line < line && def_blocks_[k].end > line_starts_[line]) {
            return UnitRange{line_starts_[def_blocks_[k].line], def_blocks_[k].end};
        }
    }
    return std::nullopt;
}

std::string_view EnclosingUnits::blockHead(uint64_t position) const {
    uint32_t open = braceOpenAtStart(lineOf(std::min<uint64_t>(position, body_.size())));
    if (open == kNone) return {};
    uint64_t start = headerStart(braces_[open]);
    uint64_t end = braces_[open].position;
    auto blank = [this](uint64_t at) { return isWhitespace(byteAt(body_, at)) || classAt(at) == SpanClass::Comment; };
    while (start < end && blank(start)) ++start;
    while (end > start && blank(end - 1)) --end;
    return body_.substr(start, end - start);
}

bool EnclosingUnits::inMacro(uint64_t position) const {
    return macroAt(lineOf(std::min<uint64_t>(position, body_.size()))) != nullptr;
}

const DirectiveLines::Directive* EnclosingUnits::macroAt(uint32_t line) const {
    const DirectiveLines::Directive* directive = directives_.at(line_starts_[line]);
    return directive && directive->define ? directive : nullptr;
}

// The brace open at the end of the line before: a brace the line itself
// opens does not count, one it closes does.
uint32_t EnclosingUnits::braceOpenAtStart(uint32_t line) const {
    return line == 0 ? kNone : open_brace_at_end_[line - 1];
}

// Of the def blocks holding the line (innermost first, indents falling
// outwards) the first whose def line is indented no deeper than the line,
// extended upwards over its decorators.
std::optional<UnitRange> EnclosingUnits::findDefBlock(uint32_t line, uint64_t position) const {
    if (def_blocks_.empty()) return std::nullopt;
    for (uint32_t k = innermost_def_[line]; k != kNone; k = def_blocks_[k].parent) {
        const DefBlock& block = def_blocks_[k];
        if (indents_[block.line] > indents_[line] || block.end <= position) continue;
        uint32_t start = block.line;
        while (start > 0 && indents_[start - 1] == indents_[block.line] &&
               trimLeft(lineText(start - 1)).starts_with('@')) {
            --start;
        }
        return UnitRange{line_starts_[start], block.end};
    }
    return std::nullopt;
}

// The innermost unit brace on the chain from `brace` outwards, memoised for
// every brace the walk passes. A brace that is a unit unless held is one
// only when no unit holds it, so the walk goes on past it; when it finds no
// unit, the outermost such brace passed is the one.
uint32_t EnclosingUnits::unitBraceFrom(uint32_t brace) {
    uint32_t answer = kNone;
    uint32_t stop = kNone;
    uint32_t outermost_unheld = kNone;
    for (uint32_t k = brace; k != kNone; k = braces_[k].parent) {
        if (braces_[k].unit != kUnknown) {
            answer = braces_[k].unit;
            stop = k;
            break;
        }
        const BraceKind kind = kindOf(braces_[k]);
        if (kind == BraceKind::Unit) {
            braces_[k].unit = k;
            answer = k;
            stop = k;
            break;
        }
        if (kind == BraceKind::UnitUnlessHeld) outermost_unheld = k;
    }
    if (answer == kNone && outermost_unheld != kNone) {
        for (uint32_t k = braces_[outermost_unheld].parent; k != stop; k = braces_[k].parent) braces_[k].unit = kNone;
        braces_[outermost_unheld].unit = outermost_unheld;
        answer = outermost_unheld;
        stop = outermost_unheld;
    }
    for (uint32_t k = brace; k != stop; k = braces_[k].parent) braces_[k].unit = answer;
    return answer;
}

// Where the language writes block macros (C) a header shaped as a call is a macro used as a
// block (`list_for_each_entry(pos, head, member) {`) when a unit holds it,
// and a K&R function (`main() {`) when none does. So too a JavaScript
// function of a passed object literal: a callback of the unit around it, else
// the best name its uses have.
EnclosingUnits::BraceKind EnclosingUnits::kindOf(const Brace& brace) const {
    if (brace.close == UINT64_MAX) return BraceKind::Block;
    uint64_t start = headerStart(brace);
    std::string_view header = trimWhitespace(body_.substr(start, brace.position - start));
    if (header.empty() || isNamespaceHeader(header)) return BraceKind::Block;
    if (opensControlBlock(header, *language_) && !headsWordedFunction(header, *language_)) return BraceKind::Block;
    const HeaderFunction function = functionOfHeader(header, *language_);
    switch (function.form) {
        case ExpressionFunction::Argument:
        case ExpressionFunction::Operand: return BraceKind::Block;
        case ExpressionFunction::Assigned:
            if (!language_->held_function_values || !holdsAssignedFunction(header, function.name, *language_)) {
                return BraceKind::UnitUnlessHeld;
            }
            break;
        case ExpressionFunction::None:
            if (!namesFunction(header, *language_) || bracesParameterType(header, *language_)) return BraceKind::Block;
            if (language_->block_macros && isCallShaped(header)) return BraceKind::UnitUnlessHeld;
            break;
    }
    return language_->passed_literal_callbacks && inPassedLiteral(brace) ? BraceKind::UnitUnlessHeld
                                                                          : BraceKind::Unit;
}

// Whether the brace's block is a function or method of an object literal
// passed to a call or returned (`f({ push: (e) => {`, `return { write () {`),
// or of a literal that is a key's value inside one: a bag of callbacks,
// whose uses belong to the function that hands it on. A literal assigned
// (`module.exports = {`, `const api = {`) holds units of their own.
bool EnclosingUnits::inPassedLiteral(const Brace& brace) const {
    for (uint32_t k = brace.parent; k != kNone; k = braces_[k].parent) {
        uint64_t at = braces_[k].position;
        while (at > 0 && (isWhitespace(byteAt(body_, at - 1)) || classAt(at - 1) != SpanClass::Code)) --at;
        if (at == 0) return false;
        const char before = body_[at - 1];
        if (before == '(' || before == '[' || before == ',') return true;
        if (before != ':') return endsWithReturn(body_.substr(0, at));
        // A key's value: the literal that holds the key tells.
    }
    return false;
}

// The header runs up from the brace's line while the lines above continue
// it. A '{' alone on its line may stand a blank line or two under its header.
uint64_t EnclosingUnits::headerStart(const Brace& brace) const {
    uint32_t top = lineOf(brace.position);
    const bool lone = holdsOnlyBrace(top, brace.position);
    if (lone) {
        uint32_t above = top;
        for (uint32_t blanks = 0; blanks < kMaxBlankLinesAboveBrace && above > 0 && isBlankLine(above - 1); ++blanks) {
            --above;
        }
        if (above != top && above > 0 && continuesHeaderAbove(above - 1)) top = above;
        // Under a conditional's `#endif` whose branches each hold a head, the
        // first branch's head is the brace's, as ctags reads it.
        if (above == top && above > 0 && language_->preprocessor) {
            if (const uint32_t branch = firstBranchOf(above - 1); branch != kNone) return line_starts_[branch];
        }
    }
    const uint32_t brace_line = lineOf(brace.position);
    // A shell command ends with its line, ';' or not: a header is the brace's
    // line, or the line above a lone brace.
    const uint32_t most_added = !language_->headers_end_with_lines ? kMaxHeaderLinesAdded : lone ? 1 : 0;
    // Lines inside a parameter list that the header closes continue it
    // however they end (`function f ({` above `}) {`), and so do those of a
    // type parameter list (`class Name<` above `  T = X,` above `> {`). Only a
    // line led by the list's closer can close one, so the scan of the type
    // list waits until the header holds such a line.
    bool closer_led = false;
    for (uint32_t line = top; line <= brace_line; ++line) closer_led = closer_led || ledByTypeListCloser(line);
    auto inside_list = [&] {
        return closesUnopenedParenthesis(line_starts_[top], brace.position) ||
               (closer_led && closesUnopenedTypeList(line_starts_[top], brace.position));
    };
    auto continued = [&] { return continuesHeaderAbove(top - 1) || inside_list(); };
    for (uint32_t added = 0; added < most_added && top > 0 && continued(); ++added) {
        // A line inside a list that the lines below close (`b = f()` as a
        // parameter's default value before `}) {`) is part of the header,
        // however it ends.
        const bool in_list = inside_list();
        // Without ';' a call or an assignment ends its statement on its line,
        // unless the header below it is a lone '{'.
        if (language_->statements_end_without_semicolon && !(top == brace_line && holdsOnlyBrace(top, brace.position)) &&
            !in_list && isCompleteStatement(codeOfLine(top - 1))) {
            break;
        }
        // A line that closes a block ends what stands above: it leads the
        // header (`} else if (a &&`), or, closing an item (`},`, `})`) or a
        // destructuring (`} = require('x')`), is no part of it. Inside the
        // list such a line closes a destructured parameter or its type
        // (`} = {}`, `}: {`).
        const std::string_view above = codeOfLine(top - 1);
        if (language_->commas_end_items && !in_list && above.ends_with(',') && startsMethodHead(codeOfLine(top))) break;
        if (above.starts_with('}') && !in_list) {
            if (!closesItem(above)) --top;
            break;
        }
        --top;
        closer_led = closer_led || ledByTypeListCloser(top);
    }
    return line_starts_[top];
}

// The word of the directive on the line (`endif` of `#endif`), or empty.
std::string_view EnclosingUnits::directiveWordOf(uint32_t line) const {
    const uint64_t start = line_starts_[line];
    if (directives_.at(start) == nullptr) return {};
    const std::string_view text = lineText(line);
    const size_t hash = text.find_first_not_of(" \t");
    if (hash == std::string_view::npos || text[hash] != '#') return {};
    return directiveWordAt(body_, start + hash).value_or(std::string_view());
}

// The first line of the first branch of the conditional that the `#endif` on
// `endif_line` closes, when it has an `#else` or `#elif` and the code lines of
// its branches hold no ';' nor brace (heads, not statements or bodies);
// kNone otherwise.
uint32_t EnclosingUnits::firstBranchOf(uint32_t endif_line) const {
    if (directiveWordOf(endif_line) != "endif") return kNone;
    int depth = 0;
    bool branched = false;
    for (uint32_t line = endif_line; line > 0 && endif_line - line < kMaxConditionalLines;) {
        --line;
        const std::string_view word = directiveWordOf(line);
        if (word == "endif") {
            ++depth;
        } else if (word.starts_with("if")) {
            if (depth-- == 0) return branched && line + 1 < endif_line ? line + 1 : kNone;
        } else if (depth == 0 && (word == "else" || word == "elif")) {
            branched = true;
        } else if (depth == 0 && word.empty() && codeOfLine(line).find_first_of(";{}") != std::string_view::npos) {
            return kNone;
        }
    }
    return kNone;
}

// The line's text trimmed of whitespace and comments at both ends.
std::string_view EnclosingUnits::codeOfLine(uint32_t line) const {
    uint64_t start = line_starts_[line];
    uint64_t end = lineEnd(line);
    auto blank = [this](uint64_t at) { return isWhitespace(byteAt(body_, at)) || classAt(at) == SpanClass::Comment; };
    while (start < end && blank(start)) ++start;
    while (end > start && blank(end - 1)) --end;
    return body_.substr(start, end - start);
}

// A line continues a header above when its last byte outside comments and
// whitespace is none of ';', '}' and '{'. A line of comments only is no part
// of it, whatever its lines start with, and a line that holds code is no
// comment line whatever it starts with (`*name(args)` under a return type);
// nor is a directive part of it.
bool EnclosingUnits::continuesHeaderAbove(uint32_t line) const {
    uint64_t end = lineEnd(line);
    const uint64_t start = line_starts_[line];
    while (end > start && (isWhitespace(byteAt(body_, end - 1)) || classAt(end - 1) == SpanClass::Comment)) --end;
    if (end == start) return false;
    const char last = body_[end - 1];
    return last != ';' && last != '}' && last != '{' && directives_.at(start) == nullptr &&
           !opensCompileCondition(trimWhitespace(body_.substr(start, end - start)));
}

bool EnclosingUnits::isBlankLine(uint32_t line) const {
    return std::ranges::all_of(lineText(line), [](char c) { return isLineSpace(static_cast<uint8_t>(c)); });
}

// Whether the line holds nothing but the brace at `brace`, whitespace and
// comments. Most braces end a header on their line, so the bytes before the
// brace are read first, backwards.
bool EnclosingUnits::holdsOnlyBrace(uint32_t line, uint64_t brace) const {
    auto blank = [this](uint64_t at) { return isWhitespace(byteAt(body_, at)) || classAt(at) == SpanClass::Comment; };
    for (uint64_t at = brace; at > line_starts_[line]; --at) {
        if (!blank(at - 1)) return false;
    }
    for (uint64_t at = brace + 1, end = lineEnd(line); at < end; ++at) {
        if (!blank(at)) return false;
    }
    return true;
}

}  // namespace prask

// This room, units/, finds the definition around a place of a body (its unit and the unit's name) and the
// context a statement stands in for the definitions' rating.
//
// Enclosing units: which definition holds a position of a body, without
// parsing. Where the language has a preprocessor (C and C++) a #define with
// its continuation lines is a unit of its own, the macro. Else a `def` block found by
// indentation wins; otherwise the innermost code brace block whose header
// looks like a function (not a control block, not an assignment, not a
// namespace, not a function expression passed as an argument or returned;
// in C and C++ not a macro used as a block, a header shaped as a call inside
// another unit; in JavaScript not a function of an object literal passed to
// a call or returned, inside another unit). A function whose braces open and
// close on the asked line is that line's unit.
//
// The analysis asks for the unit of many hits of one body, so the body is read
// once up front: line starts, each line's indentation, the `def` blocks with
// their nesting, the directives, and every code '{' with its matching '}' and
// the brace open around it. A query then costs a binary search for its line
// plus a walk up the nesting that is cut short by a per-brace memo.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "impact/lexer/directive_lines.h"
#include "impact/lexer/lexer.h"
#include "impact/languages/language_profile.h"

namespace prask {

// A byte range [start, end) of a body.
struct UnitRange {
    uint64_t start;
    uint64_t end;

    friend bool operator==(const UnitRange&, const UnitRange&) = default;
};

class EnclosingUnits {
public:
    // Reads the body once, with the class of each of its bytes (classifySpans)
    // when the caller has them, else classing them itself under the
    // language's lexer rule. `language` is the body's either way: where it
    // has a preprocessor, directive lines hold no braces, nor do the #else
    // and #elif branches that follow a branch that changed the nesting, and
    // its #defines are units; it chooses the control words, the function
    // words and whether a statement may end without ';'. The tables come
    // from `memory`; OutOfMemory when they cannot be had. The body, and the
    // classes when given, must outlive the object.
    static Result<EnclosingUnits> build(std::string_view body, std::span<const SpanClass> classes = {},
                                        const LanguageProfile& language = defaultProfile(),
                                        std::pmr::memory_resource* memory = std::pmr::get_default_resource());

    // The unit that encloses the line holding `position` (a hit, or the
    // start of its line), or none; of several functions on one line, the one
    // whose body `position` has not passed, never one that starts past it.
    // A signature's lines above its '{' are its function's. Not const: it
    // fills the brace memo.
    std::optional<UnitRange> find(uint64_t position);

    // Whether the line holding `position` lies in a function body: a unit
    // brace is open at the line's start (so a function's own header line,
    // `int f(void) {`, is not in its body, its closing `}` line is). Lines of
    // a macro or of a `def` block are in none; nor are lines directly in a
    // namespace, class, impl or extern "C" block, which are no units.
    bool inFunctionBody(uint64_t position);

    // The braces, '{' to '}' inclusive, of the innermost function body (a
    // unit's or a callback's) that the line holding `position` lies in, as
    // inFunctionBody judges; none where it is in none.
    std::optional<UnitRange> functionBodyAround(uint64_t position);

    // Whether the line holding `position` lies below the `def` line of a def
    // block that holds it: a def's body, a nested def's own line included.
    bool inDefBody(uint64_t position) const;

    // The def block, from its `def` line to its end, that the line holding
    // `position` lies below, as inDefBody judges; none where it lies in none.
    std::optional<UnitRange> defBodyAround(uint64_t position) const;

    // The header of the innermost code brace open at the start of the line
    // holding `position`, whatever it opens (an enum, a struct, a class, a
    // function, a control block): the text before the '{' from its header's
    // first line, trimmed of whitespace and of comments at both ends (a
    // comment inside stays). Empty when no brace is open there. A view into
    // the body.
    std::string_view blockHead(uint64_t position) const;

    // Whether the line holding `position` lies in a macro unit.
    bool inMacro(uint64_t position) const;

private:
    static constexpr uint32_t kNone = UINT32_MAX;
    static constexpr uint32_t kUnknown = UINT32_MAX - 1;
    static constexpr uint32_t kStringLine = UINT32_MAX;  // the indent of a line a string runs on into

    struct DefBlock {
        uint32_t line;    // the `def` line
        uint32_t parent;  // the def block that holds this one, or kNone
        uint64_t end;     // after the '\n' of the block's last non-blank line
    };
    struct Brace {
        uint64_t position;
        uint64_t close;   // the matching '}', or UINT64_MAX
        uint32_t parent;  // the brace open around this one, or kNone
        uint32_t unit;    // memo: the brace whose unit answers for this one, kNone, or kUnknown
    };
    // A brace with a function's header is a unit; one shaped as a call (a C
    // macro used as a block), or a function of an object literal passed to a
    // call or returned (JavaScript's), is a unit only when no unit holds it.
    enum class BraceKind : uint8_t { Block, Unit, UnitUnlessHeld };

    EnclosingUnits(std::string_view body, std::span<const SpanClass> classes, const LanguageProfile& language,
                   std::pmr::memory_resource* memory);
    void indexLinesAndBraces();
    void indexDefBlocks();
    void indexArrowUnits();
    void indexExpressionBodies();
    std::optional<uint64_t> expressionBodyStart(uint64_t from) const;
    uint64_t arrowEnd(uint64_t from, uint32_t indent) const;
    std::optional<UnitRange> arrowUnitAt(uint64_t position, bool& unless_held) const;
    bool isParameterType(const Brace& brace) const;
    std::optional<UnitRange> braceUnit(uint32_t line, uint64_t position);
    int64_t parenBalanceOf(uint32_t line) const;
    bool isSignature(uint32_t first, uint32_t last) const;
    bool opensBrackets(uint64_t from, uint64_t to) const;

    uint32_t signatureEnd(uint32_t line) const;
    uint32_t lineOf(uint64_t position) const;
    uint64_t lineEnd(uint32_t line) const;  // after its '\n', or the end of the body
    std::string_view lineText(uint32_t line) const;  // without its '\n'
    std::optional<UnitRange> findDefBlock(uint32_t line, uint64_t position) const;
    const DirectiveLines::Directive* macroAt(uint32_t line) const;
    std::optional<UnitRange> oneLineUnit(uint32_t line, uint64_t position);
    uint64_t codeStartFrom(uint64_t from, uint64_t limit) const;
    std::optional<UnitRange> signatureUnit(uint32_t line);
    bool continuesString(uint32_t line) const;
    bool followsStatementOnLine(uint64_t line_start, uint64_t brace) const;
    bool closesUnopenedParenthesis(uint64_t from, uint64_t to) const;
    bool closesUnopenedTypeList(uint64_t from, uint64_t to) const;
    bool ledByTypeListCloser(uint32_t line) const;
    std::string_view codeOfLine(uint32_t line) const;
    uint32_t braceOpenAtStart(uint32_t line) const;
    uint32_t unitBraceFrom(uint32_t brace);
    BraceKind kindOf(const Brace& brace) const;
    bool inPassedLiteral(const Brace& brace) const;
    bool opensCallback(const Brace& brace) const;
    uint64_t headerStart(const Brace& brace) const;
    uint64_t unitStart(const Brace& brace) const;
    bool continuesHeaderAbove(uint32_t line) const;
    std::string_view directiveWordOf(uint32_t line) const;
    uint32_t firstBranchOf(uint32_t endif_line) const;
    bool isBlankLine(uint32_t line) const;
    bool holdsOnlyBrace(uint32_t line, uint64_t brace) const;
    SpanClass classAt(uint64_t at) const {
        return own_classes_.empty() ? given_classes_[at] : own_classes_[at];
    }

    std::string_view body_;
    // The classes of the body's bytes: the caller's, else classed here.
    std::span<const SpanClass> given_classes_;
    std::pmr::vector<SpanClass> own_classes_;
    const LanguageProfile* language_;
    DirectiveLines directives_;
    std::pmr::vector<uint64_t> line_starts_;
    // Per line, both empty where the body has no def line: its indent, and
    // the innermost def block holding its start.
    std::pmr::vector<uint32_t> indents_;
    std::pmr::vector<uint32_t> innermost_def_;
    std::pmr::vector<uint32_t> open_brace_at_end_;   // per line: the innermost brace open after it
    std::pmr::vector<DefBlock> def_blocks_;
    // Arrows without braces, or functions with an expression for a body, in
    // body order, none inside another.
    std::pmr::vector<UnitRange> arrow_units_;
    std::pmr::vector<uint8_t> arrows_unless_held_;  // per arrow unit: a unit only where no brace unit holds it
    std::pmr::vector<Brace> braces_;
};

}  // namespace prask

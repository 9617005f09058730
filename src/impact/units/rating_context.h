// The rating context of each statement of one body: the body's language, and
// from its enclosing units whether the statement stands in a function's body
// or a macro's, and the head of the brace block open where it starts. The
// units are read once, when first needed.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "common/error.h"
#include "impact/definitions/definition_rating.h"
#include "impact/lexer/lexer.h"
#include "impact/units/enclosing_unit.h"

namespace prask {

class BodyPlaces {
public:
    // `body` and `classes` (one per byte of the body, or empty: every byte
    // code, as in a masked body) must outlive the object.
    BodyPlaces(std::string_view body, std::span<const SpanClass> classes, const LanguageProfile& language)
        : body_(body), classes_(classes), language_(&language) {}

    // The body's units, read at the first call; OutOfMemory or TooLarge
    // when they cannot be had.
    Result<EnclosingUnits*> units();

    // The context of the statement that starts at `line_start`. A body too
    // large to index gives the language alone.
    Result<RatingContext> contextAt(size_t line_start);

    // Whether the line at `line_start` continues a statement: it opens with
    // an operator (`? a : b;`, `|| x`, `.then(f)`), or it lies inside a '(' or
    // '[' that an earlier line opened (a parameter, an argument, a default
    // value on a line of its own), judged from the 800 bytes before it; or
    // the line above ends in ',' and continues one (up to 16 such lines).
    bool continuesStatement(size_t line_start) const;

    // Whether the statement that starts at `line_start` is a local: it lies
    // in a function's braces or below the `def` line of a def block. A body
    // too large to index has no locals.
    Result<bool> inLocalScope(size_t line_start);

    const LanguageProfile& language() const { return *language_; }

private:
    static constexpr size_t kMostListedItems = 16;

    bool opensAsContinuation(size_t line_start) const;
    // Whether the line goes on with an assignment's value from the line
    // above, or with an expression or a type it opens with an operator for.
    bool continuesValue(size_t line_start) const;
    // A word after which a list of types or bounds goes on over lines
    // (`extends`, `implements`, `permits`, the language's clause of bounds),
    // and whether a line holds one.
    bool isListWord(std::string_view word) const;
    bool holdsListWord(std::string_view line) const;
    // Where a type comes before its name: whether a line opens a class's
    // bases after a single ':' (`struct T : public A,`, `    : public A,`).
    bool opensBases(std::string_view line) const;
    // The start of the line above when its last code byte is ','.
    std::optional<size_t> itemLineBefore(size_t line_start) const;
    bool continuesTypedef(size_t line_start, EnclosingUnits& units) const;
    bool isCode(size_t i) const { return classes_.empty() || classes_[i] == SpanClass::Code; }

    std::string_view body_;
    std::span<const SpanClass> classes_;
    const LanguageProfile* language_;
    std::optional<EnclosingUnits> units_;
};

}  // namespace prask

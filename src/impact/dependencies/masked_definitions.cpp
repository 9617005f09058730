#include "impact/dependencies/masked_definitions.h"

#include <algorithm>
#include <array>
#include <new>

#include "common/bytes.h"
#include "impact/definitions/body_statements.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/definitions/definition_statement.h"
#include "impact/definitions/enum_bodies.h"
#include "impact/dependencies/declared_names.h"
#include "impact/dependencies/leading_words.h"
#include "impact/dependencies/member_places.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// Whether the innermost bracket open at `line_start` is the '(' of Go's
// grouped block itself: the line is one of its items, no continued value
// (`make(chan int),` inside an item's call).
bool standsInGroup(std::string_view masked, size_t line_start) {
    int depth = 0;
    for (size_t at = line_start; at-- > 0;) {
        const char c = masked[at];
        if (c == ')' || c == ']' || c == '}') {
            ++depth;
        } else if (c == '(' || c == '[' || c == '{') {
            if (depth-- > 0) continue;
            size_t word_end = at;
            while (word_end > 0 && isBlank(byteAt(masked, word_end - 1))) --word_end;
            size_t word = word_end;
            while (word > 0 && isWordByte(byteAt(masked, word - 1))) --word;
            const std::string_view head = masked.substr(word, word_end - word);
            return c == '(' && (head == "const" || head == "var" || head == "type");
        }
    }
    return false;
}

// Whether the statement's first `name` is written `#name`.
bool writesPrivateName(std::string_view statement, std::string_view name) {
    const std::optional<size_t> at = findWholeWordAt(statement, name);
    return at && *at > 0 && statement[*at - 1] == '#';
}

// Whether the statement declares for its block alone: `const`, `let` or
// `class` under a head that opens no class, namespace or module.
bool declaresForBlock(std::string_view statement, std::string_view block_head, const LanguageProfile& language) {
    if (block_head.empty()) return false;
    const std::string_view text = trimBlanks(statement);
    const bool declares = std::ranges::any_of(std::array<std::string_view, 3>{"const", "let", "class"},
                                              [text](std::string_view word) {
                                                  return text.size() > word.size() && text.starts_with(word) &&
                                                         isBlank(byteAt(text, word.size()));
                                              });
    if (!declares) return false;
    for (const std::string_view word : language.record_heads) {
        if (findWholeWord(block_head, word)) return false;
    }
    return !findWholeWord(block_head, "namespace") && !findWholeWord(block_head, "module") &&
           !findWholeWord(block_head, "declare");
}

// Whether a block's head opens an enum: the word `enum` before any
// parameters (`enum class Color(val rgb: Int)`, `public enum Kind: String`).
bool headsEnum(std::string_view block_head) {
    const std::optional<std::string_view> after = findWholeWord(block_head, "enum");
    return after && block_head.substr(0, block_head.size() - after->size()).find('(') == std::string_view::npos;
}

}  // namespace

bool MaskedDefinitions::seesFromSeed(size_t line_start, bool def_blocks) {
    if (!seed_ || (line_start >= seed_->start && line_start < seed_->end)) return false;
    Result<EnclosingUnits*> units = places_.units();
    if (!units) return false;
    const std::optional<UnitRange> scope =
        def_blocks ? (*units)->defBodyAround(line_start) : (*units)->functionBodyAround(line_start);
    return scope && scope->start < seed_->start && seed_->start < scope->end;
}

bool MaskedDefinitions::defines(size_t line_start, std::string_view line, std::string_view name) {
    // JavaScript's private member `#name` is declared with its '#' (`#load() {`), as no other name is.
    const bool private_member = name.starts_with('#');
    if (private_member) name.remove_prefix(1);
    if (statement_line_ != line_start) {
        statement_ = definitionStatement(masked_, {}, line_start, scratch_).text;
        statement_line_ = line_start;
    }
    Result<RatingContext> context = places_.contextAt(line_start);
    if (!context) throw std::bad_alloc();  // a body too large to index gives its language alone
    context->code_only = true;  // masked
    // What a function's body declares is its own: a local, no dependency's
    // home, but to a seed nested in that body (a closure's sibling functions).
    if (context->in_body && !seesFromSeed(line_start, false)) return false;
    // A block's own declarations are no other file's (`if (x) { const stat = ... }`).
    if (!seed_ && places_.language().block_scoped_declarations &&
        declaresForBlock(statement_, context->block_head, places_.language())) {
        return false;
    }
    if (keysFunctionInLiteral(line, name)) return true;
    const LanguageProfile& language = places_.language();
    if (!seed_ && language.qualified_enum_entries && headsEnum(context->block_head)) return false;
    if (language.bodiless_functions && headsFunction(line, name, language)) return true;
    if (declaresFieldBeforeType(line, name, context->block_head, language)) return true;
    if (language.inline_modules && opensInlineModule(line, name)) return true;
    // A macro's body declares nothing outside it.
    const bool typed = language.type_before_name && !context->in_macro && declaresTypedName(line, name);
    if (!typed && !isDefinitionLine(statement_, name, *context)) return false;
    if (private_member ? !writesPrivateName(statement_, name)
                       : comparesOrNamesOther(statement_, name, language)) {
        return false;
    }
    // A continued line (a parameter, an argument or a default value on a
    // line of its own, the rest of an expression) and a literal's key define
    // nothing; a Python `def` or `class` never continues one, whatever
    // bracket the masking left open above it.
    // Go's grouped `const (`, `var (` and `type (` blocks list definitions in their parentheses.
    const bool grouped = !context->group.empty() && standsInGroup(masked_, line_start);
    if (!grouped && !open_brackets_.headsDefinition(line_start) && places_.continuesStatement(line_start)) {
        return false;
    }
    // However far above the bracket opened, or after a '\' (but where a
    // preprocessor's conditionals may leave brackets unpaired: C's).
    if (!grouped && language.brackets_continue && open_brackets_.continues(line_start)) return false;
    if (leadsNoDefinition(statement_, language)) return false;
    // Outside a body too (a Java initializer block), C's and Java's
    // declarations write a type: `x = 1;` assigns, but in an enum's body.
    if (language.type_before_name && !isEnumHead(context->block_head) && assignsName(statement_, name)) {
        return false;
    }
    if (opensLiteral(context->block_head) && isLiteralKey(statement_, name)) return false;
    // Composite literals hold values alone (Go's `[]any{` above `make(chan int),`).
    if (language.composite_literals &&
        (opensLiteral(context->block_head) ||
         (language.opens_typed_literal && language.opens_typed_literal(context->block_head)))) {
        return false;
    }
    // Where an assignment defines, it does at file scope only: in a
    // function it makes a local.
    if (language.assignment_defines && startsWithName(statement_, name)) {
        // A unit that starts on this line is the one it heads (`f() {` in shell).
        Result<EnclosingUnits*> units = places_.units();
        const std::optional<UnitRange> unit = units ? (*units)->find(line_start) : std::nullopt;
        if (unit && unit->start < line_start) return false;
    }
    if (!isLabelLine(line, name)) return true;
    Result<EnclosingUnits*> units = places_.units();
    if (!units) return true;  // a body too large to index: taken as it reads
    return !(*units)->find(line_start);
}

bool MaskedDefinitions::definesMember(size_t line_start, std::string_view name) {
    // A Python function's nested `def` is a sibling's to a seed nested beside it.
    if (seesFromSeed(line_start, true)) return false;
    Result<RatingContext> context = places_.contextAt(line_start);
    if (!context) throw std::bad_alloc();
    return declaresMember(masked_, line_start, context->block_head, places_.language(), name);
}

}  // namespace prask

// Ruby (`.rb`): `def`, `class` and `module` define (ruby_forms.h), a
// constant's assignment too, a local's never; a method's name may end in
// '?' or '!', `$name` is a global, statements end with their lines, and a
// method is called with or without brackets. `#{` is code, `/.../` and
// here-documents are strings.
#include "impact/languages/profiles.h"

#include "common/bytes.h"
#include "impact/languages/ruby_forms.h"

namespace prask {

namespace {

constexpr std::string_view kRubyKeywords[] = {
    "do", "if", "in", "or", "and", "def", "end", "for", "nil", "not", "case", "else", "next", "redo", "self", "then",
    "true", "when", "alias", "begin", "break", "class", "elsif", "false", "retry", "super", "until", "while", "yield",
    "ensure", "module", "rescue", "return", "unless", "defined"
};
static_assert(sortedByLengthAndBytes(kRubyKeywords));

constexpr std::string_view kRubyReceivers[] = {"self"};

constexpr std::string_view kRubyOwnerHeads[] = {"class", "module"};

// `require 'x'` and `require_relative 'x'` load x and bind no name.
void addImportBindings(std::string_view line, bool&, std::vector<ImportBinding>& out) {
    for (const std::string_view word : {"require_relative", "require"}) {
        if (!line.starts_with(word)) continue;
        std::string_view rest = trimBlanks(line.substr(word.size()));
        if (rest.starts_with('(')) rest = trimBlanks(rest.substr(1));
        if (rest.empty() || (rest[0] != '\'' && rest[0] != '"')) return;
        const size_t end = rest.find(rest[0], 1);
        if (end != std::string_view::npos) out.push_back({{}, rest.substr(1, end - 1)});
        return;
    }
}

// A method's own clauses, written at its `def`'s indent.
constexpr std::string_view kRubyDefClauseWords[] = {"else", "rescue", "ensure"};

}  // namespace

constexpr LanguageProfile kRubyProfile{
    .name = "Ruby",
    .lexer_rule = LexerRule::Ruby,
    .dollar_names_apart = true,
    .continues_name = continuesRubyName,
    .keywords = {kRubyKeywords},
    .control_words = {},
    .function_words = {.fn = false, .func = false, .function = false, .def = true},
    .non_defining_leads = kScriptStatementWords,
    .assignment_defines = true,
    .receiver_defs = true,
    .own_statement = rateRubyStatement,
    .attribute_aliases = true,
    .statements_end_without_semicolon = false,
    .def_clause_words = kRubyDefClauseWords,
    .prose_ends_with_line = true,
    .heads_close_brackets = true,
    .bracketless_parameters = true,
    .heads_without_prototypes = true,
    .call_form = CallForm::BracketsOrWords,
    .calls_without_brackets = callsRubyMethod,
    .receiver_words = kRubyReceivers,
    .owner_heads = kRubyOwnerHeads,
    .indented_owners = true,
    .lexical_nesting = true,
    .may_method_callers = MayMethodCallers::DroppedWhereKnown,
    .add_import_bindings = addImportBindings,
};

}  // namespace prask

// Shell (`.sh`): `name () {` and `function name` define functions
// (shell_forms.h), an assignment at file scope a variable; a command ends
// with its line, its first word is the command it runs and the rest are
// arguments, options and case patterns name nothing (shell_words.h), and
// `local`, `declare`, `typeset` and `readonly` name a function's own
// variables. Its quotes, `$'...'`, here-documents and `\{` are its own.
#include "impact/languages/profiles.h"

#include "impact/languages/shell_forms.h"
#include "impact/languages/shell_words.h"

namespace prask {

namespace {

constexpr std::string_view kShellKeywords[] = {
    "do", "fi", "if", "in", "for", "case", "done", "elif", "else", "esac", "then", "time", "local", "shift", "unset",
    "until", "while", "export", "return", "select", "source", "builtin", "command", "declare", "function", "readonly"
};
static_assert(sortedByLengthAndBytes(kShellKeywords));

constexpr std::string_view kDeclaringCommands[] = {"local", "declare", "typeset", "readonly"};

}  // namespace

constexpr LanguageProfile kShellProfile{
    .name = "shell",
    .lexer_rule = LexerRule::Shell,
    .escaped_brackets = true,
    .keywords = {kShellKeywords},
    .control_words = {},
    .function_words = {.fn = false, .func = false, .function = true, .def = false},
    .non_defining_leads = kScriptStatementWords,
    .assignment_defines = true,
    .own_statement = rateShellStatement,
    .statements_end_without_semicolon = false,
    .headers_end_with_lines = true,
    .name_punctuation = "-.:",
    .prose_ends_with_line = true,
    .heads_close_brackets = true,
    .declaring_commands = kDeclaringCommands,
    .starts_command = startsShellCommand,
    .heads_definition = headsShellFunction,
    .blank_literal_words = blankShellLiteralWords,
    .untyped_head = UntypedHead::Body,
    .call_form = CallForm::Command,
    .calls_without_brackets = callsShellCommand,
};

}  // namespace prask

// Elixir (`.ex .exs`): `def` and `fn` define functions, and an assignment
// defines a name anywhere.
#include "impact/languages/profiles.h"

namespace prask {

namespace {

constexpr std::string_view kElixirKeywords[] = {
    "do", "fn", "in", "or", "and", "def", "end", "for", "nil", "not", "try", "use", "case", "cond", "defp", "else",
    "true", "when", "with", "after", "alias", "catch", "false", "quote", "import", "rescue", "receive", "require",
    "unquote", "defmodule"
};
static_assert(sortedByLengthAndBytes(kElixirKeywords));

}  // namespace

constexpr LanguageProfile kElixirProfile{
    .name = "Elixir",
    .keywords = {kElixirKeywords},
    .control_words = {},
    .function_words = {.fn = true, .func = false, .function = false, .def = true},
    .non_defining_leads = kScriptStatementWords,
    .assignment_defines = true,
    .statements_end_without_semicolon = false,
    .heads_close_brackets = true,
};

}  // namespace prask

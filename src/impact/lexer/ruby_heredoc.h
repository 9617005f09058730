// Ruby's here-documents: `<<~EOS`, `<<-EOS`, `<<EOS` and their quoted forms
// (`<<~'EOS'`, `<<-"EOS"`) open a string on the next line that runs up to the
// line holding only the delimiter (indented after `<<~` and `<<-`), so that a
// help text's apostrophe (`author's`) is never read as a quote. The rest of
// the opening line is code (`puts(<<~EOS.strip, x)`).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "impact/lexer/shell_quotes.h"

namespace prask {

// The here-document that the "<<" at `position` opens: a delimiter that
// starts with an upper-case letter or '_', or a quote, right after it (so
// `list << item` and `class << self` open none), and a line that closes it
// must follow.
std::optional<HereDocument> rubyHereDocumentAt(std::string_view text, uint64_t position);

}  // namespace prask

// PHP's here-documents: `<<<EOT`, `<<<"EOT"` and a nowdoc's `<<<'EOT'` open a
// string on the next line that runs up to the line whose first word, after
// any blanks, is the delimiter (`EOT;`, `    EOT)`), so that the text of a
// help message (`<info>php x</info>`, an apostrophe) is never read as code.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "impact/lexer/shell_quotes.h"

namespace prask {

// The here-document that the "<<<" at `position` opens: its delimiter is a
// name that ends the line, and a line that closes it must follow.
std::optional<HereDocument> phpHereDocumentAt(std::string_view text, uint64_t position);

}  // namespace prask

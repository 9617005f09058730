// The regex parser: pattern text and options to a SyntaxTree. Every syntax error is BadPattern, without a
// position or message.
#pragma once

#include <string_view>

#include "common/error.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

// Group nesting deeper than kMaxGroupDepth is BadPattern.
Result<SyntaxTree> parsePattern(std::string_view text, const ParseOptions& options);

}  // namespace prask

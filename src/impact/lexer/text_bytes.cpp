#include "impact/lexer/text_bytes.h"

#include "common/bytes.h"

namespace prask {

std::optional<size_t> findWholeWordAt(std::string_view text, std::string_view word) {
    if (word.empty()) return std::nullopt;
    for (size_t at = text.find(word); at != text.npos; at = text.find(word, at + 1)) {
        const size_t after = at + word.size();
        if (at > 0 && isWordByte(byteAt(text, at - 1))) continue;
        if (after < text.size() && isWordByte(byteAt(text, after))) continue;
        return at;
    }
    return std::nullopt;
}

}  // namespace prask

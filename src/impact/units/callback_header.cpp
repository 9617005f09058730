#include "impact/units/callback_header.h"

#include "common/bytes.h"

namespace prask {

namespace {

// Where the last `function` word of the header starts, or npos.
size_t lastFunctionWord(std::string_view header) {
    constexpr std::string_view kWord = "function";
    for (size_t at = header.rfind(kWord); at != std::string_view::npos; at = header.rfind(kWord, at - 1)) {
        const size_t end = at + kWord.size();
        const bool word_before = at > 0 && isWordByte(byteAt(header, at - 1));
        if (!word_before && (end == header.size() || !isWordByte(byteAt(header, end)))) return at;
        if (at == 0) break;
    }
    return std::string_view::npos;
}

}  // namespace

bool isCallbackHeader(std::string_view header) {
    const size_t marker = header.ends_with("=>") ? header.size() - 2 : lastFunctionWord(header);
    if (marker == std::string_view::npos) return false;
    // Parentheses inside strings are rare enough in a header to count them all.
    int64_t depth = 0;
    for (size_t at = 0; at < marker; ++at) depth += (header[at] == '(') - (header[at] == ')');
    return depth > 0;
}

}  // namespace prask

#include "impact/dependencies/open_brackets.h"

#include <algorithm>

#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// Whether the line at `start` is led by a definition's head: a `def` or
// `class` word, or the language's own (shell's `name ()`, `function name`).
bool headsDefinition(std::string_view text, size_t start, const LanguageProfile& language) {
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    const std::string_view rest = text.substr(start);
    return language.heads_definition(rest.substr(0, rest.find('\n')));
}

}  // namespace

void OpenBrackets::read() {
    read_ = true;
    std::vector<char> open;
    size_t last_code = std::string_view::npos;  // the line's last byte that is no blank
    for (size_t i = 0; i < masked_.size(); ++i) {
        const char c = masked_[i];
        // Shell's `\(`, `\[` and `\{` are literal bytes (a regex's), no brackets.
        if (language_->escaped_brackets && c != '\n' && isEscapedAt(masked_, i)) {
            last_code = i;
            continue;
        }
        switch (c) {
            case '(':
            case '[':
            case '{': open.push_back(c); break;
            case ')':
            case ']':
            case '}':
                if (!open.empty()) open.pop_back();
                break;
            case '\n': {
                const bool escaped = last_code != std::string_view::npos && masked_[last_code] == '\\';
                if (prask::headsDefinition(masked_, i + 1, *language_)) open.clear();
                const bool inside = !open.empty() && open.back() != '{';
                if (i + 1 < masked_.size() && (inside || escaped)) continued_.push_back(i + 1);
                last_code = std::string_view::npos;
                continue;
            }
            default: break;
        }
        if (c != ' ' && c != '\t' && c != '\r') last_code = i;
    }
}

bool OpenBrackets::headsDefinition(size_t line_start) const {
    return language_->heads_close_brackets && prask::headsDefinition(masked_, line_start, *language_);
}

bool OpenBrackets::continues(size_t line_start) {
    if (!read_) read();
    return std::ranges::binary_search(continued_, line_start);
}

}  // namespace prask

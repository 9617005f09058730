#include "impact/languages/javascript_exports.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// Whether `word` at `at` stands first on its line, blanks before it, as a word.
bool leadsLine(std::string_view body, size_t at, std::string_view word) {
    const size_t end = at + word.size();
    if (end < body.size() && (isWordByte(byteAt(body, end)) || body[end] == '$')) return false;
    size_t start = at;
    while (start > 0 && isBlank(byteAt(body, start - 1))) --start;
    return start == 0 || body[start - 1] == '\n';
}

bool anyLineLedBy(std::string_view body, std::string_view word) {
    for (size_t at = body.find(word); at != std::string_view::npos; at = body.find(word, at + word.size())) {
        if (leadsLine(body, at, word)) return true;
    }
    return false;
}

// Whether a line led by `export` names `name` in its list or as its default
// (`export {\n  a,\n  f as g,\n}`, `export default f`).
bool exportsByName(std::string_view body, std::string_view name) {
    for (size_t at = body.find("export"); at != std::string_view::npos; at = body.find("export", at + 6)) {
        if (!leadsLine(body, at, "export")) continue;
        const std::string_view rest = trimBlanks(body.substr(at + 6, 256));
        if (rest.starts_with('{')) {
            const size_t close = body.find('}', at);
            const std::string_view list = body.substr(at, close == std::string_view::npos ? body.size() - at : close - at);
            if (findWholeWordAt(list, name)) return true;
        } else if (rest.starts_with("default")) {
            const std::string_view line = rest.substr(0, std::min(rest.find('\n'), rest.size()));
            if (findWholeWordAt(line, name)) return true;
        }
    }
    return false;
}

}  // namespace

bool keptByModule(std::string_view body, std::string_view head, std::string_view name) {
    if (name.empty() || findWholeWordAt(head, "export") || findWholeWordAt(head, "declare")) return false;
    if (body.find("exports") != std::string_view::npos) return false;  // CommonJS's, or a `module.exports`
    if (!anyLineLedBy(body, "import") && !anyLineLedBy(body, "export")) return false;
    return !exportsByName(body, name);
}

}  // namespace prask

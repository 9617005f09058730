#include "impact/languages/javascript_modules.h"

#include "common/bytes.h"
#include "impact/languages/import_words.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

void addRequiredModules(std::string_view line, bool&, std::vector<std::string_view>& out) {
    if (startsWithImportWord(line, "import")) {
        const std::string_view rest = trimBlanks(line.substr(6));
        if (rest.starts_with('*')) {
            if (const std::optional<size_t> as = findWholeWordAt(rest, "as")) {
                out.push_back(firstImportWord(rest.substr(*as + 2)));
            }
            return;
        }
    }
    for (const std::string_view word : {"const", "let", "var", "import"}) {
        if (!startsWithImportWord(line, word)) continue;
        const std::string_view rest = trimBlanks(line.substr(word.size()));
        const std::string_view name = firstImportWord(rest);
        const std::string_view value = trimBlanks(rest.substr(name.size()));
        if (!name.empty() && value.starts_with('=') && trimBlanks(value.substr(1)).starts_with("require(")) {
            out.push_back(name);
        }
    }
}

std::optional<std::string_view> destructuredRequire(std::string_view body, std::string_view name) {
    for (size_t call = body.find("require("); call != std::string_view::npos; call = body.find("require(", call + 1)) {
        const size_t line_start = body.rfind('\n', call) == std::string_view::npos ? 0 : body.rfind('\n', call) + 1;
        const std::string_view before = body.substr(line_start, call - line_start);
        // `{ a, name: alias } = require(` or `{ name } = require(`: the name inside the braces.
        const size_t open = before.find('{');
        const size_t close = before.rfind('}');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) continue;
        if (before.find('=', close) == std::string_view::npos) continue;
        if (!findWholeWordAt(before.substr(open + 1, close - open - 1), name)) continue;
        const size_t quote = call + 8;
        if (quote >= body.size() || (body[quote] != '\'' && body[quote] != '"' && body[quote] != '`')) continue;
        const size_t end = body.find(body[quote], quote + 1);
        if (end == std::string_view::npos) continue;
        return body.substr(quote + 1, end - quote - 1);
    }
    return std::nullopt;
}

}  // namespace prask

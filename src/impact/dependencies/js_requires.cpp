/*
 * Visits each `require(` in turn and looks back along its own line for a braced list that holds
 * the name; the first call to pass every test gives its quoted text, as a view into the body.
 */
#include "impact/dependencies/js_requires.h"

#include "impact/lexer/text_bytes.h"

namespace prask {

std::optional<std::string_view> destructuredRequire(std::string_view body, std::string_view name) {
    for (size_t call = body.find("require("); call != std::string_view::npos; call = body.find("require(", call + 1)) {
        const size_t line_start = body.rfind('\n', call) == std::string_view::npos ? 0 : body.rfind('\n', call) + 1;
        const std::string_view before = body.substr(line_start, call - line_start);
        // `{ a, name: alias } = require(` or `{ name } = require(`: the name inside the braces.
        const size_t open = before.find('{');
        const size_t close = before.rfind('}');
        if (open == std::string_view::npos || close == std::string_view::npos || close < open) continue;
        // The '=' must follow the closing brace: `{ a = 1 } require(` binds nothing.
        if (before.find('=', close) == std::string_view::npos) continue;
        if (!findWholeWordAt(before.substr(open + 1, close - open - 1), name)) continue;
        // `require(` is 8 bytes long, so a call at 17 needs its quote at 25; a variable or a blank
        // there skips the call.
        const size_t quote = call + 8;
        if (quote >= body.size() || (body[quote] != '\'' && body[quote] != '"' && body[quote] != '`')) continue;
        const size_t end = body.find(body[quote], quote + 1);
        if (end == std::string_view::npos) continue;
        return body.substr(quote + 1, end - quote - 1);
    }
    return std::nullopt;
}

}  // namespace prask

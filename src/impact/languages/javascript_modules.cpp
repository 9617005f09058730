#include "impact/languages/javascript_modules.h"

#include <algorithm>
#include <functional>

#include "common/bytes.h"
#include "impact/languages/import_words.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

// The quoted text that starts `text` (after blanks), without its quotes.
std::optional<std::string_view> quotedAtStart(std::string_view text) {
    text = trimBlanks(text);
    if (text.empty() || (text[0] != '\'' && text[0] != '"' && text[0] != '`')) return std::nullopt;
    const size_t end = text.find(text[0], 1);
    if (end == std::string_view::npos) return std::nullopt;
    return text.substr(1, end - 1);
}

// The module of `require('p')` at the start of `text`.
std::optional<std::string_view> requiredAtStart(std::string_view text) {
    text = trimBlanks(text);
    if (!text.starts_with("require(")) return std::nullopt;
    return quotedAtStart(text.substr(8));
}

// The names of a braced list (`a, b as c`, `a, b: c`), each its alias else
// itself, bound to `target` (empty while the list's module is still to come).
void addListed(std::string_view list, std::string_view alias_word, std::string_view target,
               std::vector<ImportBinding>& out) {
    while (!list.empty()) {
        const size_t comma = std::min(list.find(','), list.size());
        std::string_view item = trimBlanks(list.substr(0, comma));
        if (item.starts_with("type ")) item = trimBlanks(item.substr(5));
        std::string_view name = firstImportWord(item);
        if (alias_word == ":") {
            if (const size_t colon = item.find(':'); colon != std::string_view::npos) {
                name = firstImportWord(item.substr(colon + 1));
            }
        } else if (const std::optional<size_t> as = findWholeWordAt(item, alias_word)) {
            name = firstImportWord(item.substr(*as + alias_word.size()));
        }
        if (!name.empty()) out.push_back({name, target});
        list = comma == list.size() ? std::string_view{} : list.substr(comma + 1);
    }
}

// Gives the names still without a module the module that closes their list.
void closeList(std::string_view target, std::vector<ImportBinding>& out) {
    for (auto binding = out.rbegin(); binding != out.rend() && binding->target.empty(); ++binding) {
        binding->target = target;
    }
}

// `import ...` (trimmed, after the word): its default name, namespace and braced list.
void addImportClause(std::string_view clause, bool& in_block, std::vector<ImportBinding>& out) {
    if (clause.starts_with("type ")) clause = trimBlanks(clause.substr(5));
    if (const std::optional<std::string_view> side_effect = quotedAtStart(clause)) {
        out.push_back({{}, *side_effect});
        return;
    }
    // The `from` after the names (`import { from } from './from'`): the last, before the module.
    std::optional<size_t> from;
    for (size_t at = clause.rfind("from"); at != std::string_view::npos;
         at = at == 0 ? std::string_view::npos : clause.rfind("from", at - 1)) {
        if ((at == 0 || !isWordByte(byteAt(clause, at - 1))) && quotedAtStart(clause.substr(at + 4))) {
            from = at;
            break;
        }
    }
    const std::optional<std::string_view> target = from ? quotedAtStart(clause.substr(*from + 4)) : std::nullopt;
    const std::string_view names = from ? clause.substr(0, *from) : clause;
    const size_t open = names.find('{');
    const std::string_view before = open == std::string_view::npos ? names : names.substr(0, open);
    if (const size_t equals = before.find('='); equals != std::string_view::npos) {
        // `import x = require('p')`.
        const std::optional<std::string_view> required = requiredAtStart(before.substr(equals + 1));
        if (required && !firstImportWord(before).empty()) out.push_back({firstImportWord(before), *required});
        return;
    }
    // The default name (`import x, {`), then the namespace (`* as x`).
    if (const std::string_view first = firstImportWord(before); !first.empty()) out.push_back({first, {}});
    if (const std::optional<size_t> as = findWholeWordAt(before, "as");
        as && before.find('*') != std::string_view::npos) {
        out.push_back({firstImportWord(before.substr(*as + 2)), {}});
    }
    if (open != std::string_view::npos) {
        const size_t close = names.find('}', open);
        addListed(names.substr(open + 1, (close == std::string_view::npos ? names.size() : close) - open - 1), "as", {},
                  out);
        in_block = close == std::string_view::npos;
    }
    if (target) closeList(*target, out);
}

// A module's path without the ending of a JavaScript file, where the path
// names one of the tree's (`./util.js`, `zod/v4/core/api.js`): TypeScript
// writes the `.js` of what it compiles `./util.ts` to, and the file itself
// may be either. A package's bare name keeps its own (`highlight.js`).
std::string_view moduleFile(std::string_view target) {
    if (!target.starts_with('.') && target.find('/') == std::string_view::npos) return target;
    for (const std::string_view ending : {".js", ".jsx", ".mjs", ".cjs"}) {
        const size_t stem = target.size() - std::min(ending.size(), target.size());
        if (target.ends_with(ending) && stem > 0 && target[stem - 1] != '/') {
            return target.substr(0, target.size() - ending.size());
        }
    }
    return target;
}

void addBindings(std::string_view line, bool& in_block, std::vector<ImportBinding>& out);

}  // namespace

void addModuleBindings(std::string_view line, bool& in_block, std::vector<ImportBinding>& out) {
    addBindings(line, in_block, out);
    // The names this line gave a module to, a list's over lines among them,
    // stand last.
    const char* const first = line.data();
    for (auto binding = out.rbegin(); binding != out.rend(); ++binding) {
        const char* const at = binding->target.data();
        const std::less<const char*> before;
        if (binding->target.empty() || before(at, first) || !before(at, first + line.size())) break;
        binding->target = moduleFile(binding->target);
    }
}

namespace {

void addBindings(std::string_view line, bool& in_block, std::vector<ImportBinding>& out) {
    if (in_block) {
        // A comment's line inside the list names nothing, its braces close
        // nothing (` * @deprecated use {@link lazy} instead`).
        if (line.starts_with("//") || line.starts_with("/*") || line.starts_with('*')) return;
        // A braced list over lines, `} from 'p'` closing it.
        const size_t close = line.find('}');
        addListed(line.substr(0, close == std::string_view::npos ? line.size() : close), "as", {}, out);
        if (close == std::string_view::npos) return;
        in_block = false;
        const std::string_view rest = trimBlanks(line.substr(close + 1));
        if (rest.starts_with("from")) {
            if (const std::optional<std::string_view> target = quotedAtStart(rest.substr(4))) closeList(*target, out);
        }
        // A list of the module's own exports (`export {\n a,\n};`) binds nothing.
        while (!out.empty() && out.back().target.empty() && !out.back().name.empty()) out.pop_back();
        return;
    }
    if (startsWithImportWord(line, "import")) {
        const std::string_view clause = trimBlanks(line.substr(6));
        if (!clause.starts_with('(')) addImportClause(clause, in_block, out);
        return;
    }
    // A module that passes on another's names: `export { f, default as g }
    // from 'p'` binds them to p, `export * from 'p'` every name ('*'),
    // `export * as ns from 'p'` the namespace.
    if (startsWithImportWord(line, "export")) {
        std::string_view clause = trimBlanks(line.substr(6));
        if (clause.starts_with("type ")) clause = trimBlanks(clause.substr(5));
        if (clause.starts_with('{')) {
            addImportClause(clause, in_block, out);
            // `export { a, b };` passes on the module's own names.
            if (!in_block) {
                while (!out.empty() && out.back().target.empty()) out.pop_back();
            }
        } else if (clause.starts_with('*')) {
            const std::optional<size_t> from = findWholeWordAt(clause, "from");
            const std::optional<std::string_view> target =
                from ? quotedAtStart(clause.substr(*from + 4)) : std::nullopt;
            if (!target) return;
            const std::optional<size_t> as = findWholeWordAt(clause.substr(0, *from), "as");
            const std::string_view name = as ? firstImportWord(clause.substr(*as + 2)) : std::string_view("*");
            if (!name.empty()) out.push_back({name, *target});
        }
        return;
    }
    for (const std::string_view word : {"const", "let", "var"}) {
        if (!startsWithImportWord(line, word)) continue;
        const std::string_view rest = trimBlanks(line.substr(word.size()));
        const size_t equals = rest.find('=');
        if (equals == std::string_view::npos) return;
        const std::optional<std::string_view> required = requiredAtStart(rest.substr(equals + 1));
        if (!required) return;
        const std::string_view names = trimBlanks(rest.substr(0, equals));
        if (names.starts_with('{')) {
            addListed(names.substr(1, std::min(names.find('}'), names.size()) - 1), ":", *required, out);
        } else if (const std::string_view name = firstImportWord(names); !name.empty()) {
            out.push_back({name, *required});
        }
        return;
    }
}

}  // namespace

void addRequiredModules(std::string_view line, bool&, std::vector<std::string_view>& out) {
    if (startsWithImportWord(line, "import")) {
        std::string_view rest = trimBlanks(line.substr(6));
        // TypeScript's `import type * as schemas from "./schemas.js"` binds a module as well.
        if (startsWithImportWord(rest, "type")) rest = trimBlanks(rest.substr(4));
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

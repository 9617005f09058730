#include "impact/dependencies/imported_modules.h"

#include <optional>

#include "common/bytes.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

size_t wordEnd(std::string_view text, size_t start) {
    while (start < text.size() && isWordByte(byteAt(text, start))) ++start;
    return start;
}

// The word at the start of the text, blanks first passed over.
std::string_view firstWord(std::string_view text) {
    text = trimBlanks(text);
    return text.substr(0, wordEnd(text, 0));
}

bool startsWithWord(std::string_view text, std::string_view word) {
    return text.starts_with(word) && wordEnd(text, 0) == word.size();
}

// Python: `import a, b.c as d` binds a and d.
void addPythonImports(std::string_view line, std::vector<std::string_view>& out) {
    if (!startsWithWord(line, "import")) return;
    std::string_view rest = line.substr(6);
    while (!rest.empty()) {
        const size_t comma = std::min(rest.find(','), rest.size());
        const std::string_view item = trimBlanks(rest.substr(0, comma));
        if (auto alias = findWholeWord(item, "as")) {
            out.push_back(firstWord(*alias));
        } else {
            out.push_back(firstWord(item));
        }
        rest = comma == rest.size() ? std::string_view{} : rest.substr(comma + 1);
    }
}

// Go: an import spec (`"fmt"`, `f "fmt"`, `"example.com/mod/v2"`) binds its
// alias, else its path's last element that is no major version.
void addGoImport(std::string_view spec, std::vector<std::string_view>& out) {
    const size_t open = spec.find('"');
    if (open == std::string_view::npos) return;
    if (const std::string_view alias = firstWord(spec.substr(0, open)); !alias.empty()) {
        if (alias != "_") out.push_back(alias);
        return;
    }
    const size_t close = spec.find('"', open + 1);
    if (close == std::string_view::npos) return;
    std::string_view path = spec.substr(open + 1, close - open - 1);
    std::string_view last = path.substr(path.rfind('/') + 1);
    const bool version = last.size() >= 2 && last[0] == 'v' && isAsciiDigit(byteAt(last, 1));
    if (version && path.rfind('/') != std::string_view::npos) {
        path = path.substr(0, path.rfind('/'));
        last = path.substr(path.rfind('/') + 1);
    }
    if (!last.empty() && wordEnd(last, 0) == last.size()) out.push_back(last);
}

// JavaScript: `import * as x from`, `import x = require(`, `const x = require(`.
void addJavaScriptImports(std::string_view line, std::vector<std::string_view>& out) {
    if (startsWithWord(line, "import")) {
        const std::string_view rest = trimBlanks(line.substr(6));
        if (rest.starts_with('*')) {
            if (auto alias = findWholeWord(rest, "as")) out.push_back(firstWord(*alias));
            return;
        }
    }
    for (const std::string_view word : {"const", "let", "var", "import"}) {
        if (!startsWithWord(line, word)) continue;
        const std::string_view rest = trimBlanks(line.substr(word.size()));
        const std::string_view name = firstWord(rest);
        const std::string_view value = trimBlanks(rest.substr(name.size()));
        if (!name.empty() && value.starts_with('=') && trimBlanks(value.substr(1)).starts_with("require(")) {
            out.push_back(name);
        }
    }
}

}  // namespace

std::vector<std::string_view> importedModules(std::string_view body, SourceLanguage language) {
    std::vector<std::string_view> out;
    if (language != SourceLanguage::Python && language != SourceLanguage::Go &&
        language != SourceLanguage::JavaScript) {
        return out;
    }
    bool go_block = false;  // inside `import (`
    for (size_t start = 0; start < body.size();) {
        const size_t end = std::min(body.find('\n', start), body.size());
        const std::string_view line = trimBlanks(body.substr(start, end - start));
        start = end + 1;
        switch (language) {
        case SourceLanguage::Python:
            addPythonImports(line, out);
            break;
        case SourceLanguage::JavaScript:
            addJavaScriptImports(line, out);
            break;
        default:
            if (go_block) {
                go_block = !line.starts_with(')');
                if (go_block) addGoImport(line, out);
            } else if (startsWithWord(line, "import")) {
                const std::string_view rest = trimBlanks(line.substr(6));
                go_block = rest.starts_with('(');
                if (!go_block) addGoImport(rest, out);
            }
            break;
        }
    }
    return out;
}

}  // namespace prask

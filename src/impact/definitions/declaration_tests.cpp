#include "impact/definitions/declaration_tests.h"

#include <algorithm>
#include <array>
#include <new>

#include "common/bytes.h"
#include "impact/definitions/definition_rating.h"
#include "impact/lexer/keywords.h"
#include "impact/lexer/text_bytes.h"

namespace prask {

namespace {

constexpr bool startsIdentifier(uint8_t b) { return isAsciiAlpha(b) || b == '_'; }
constexpr bool isOpener(uint8_t b) { return b == '(' || b == '[' || b == '{'; }
constexpr bool isCloser(uint8_t b) { return b == ')' || b == ']' || b == '}'; }

size_t identifierEnd(std::string_view text, size_t start) {
    size_t end = start;
    while (end < text.size() && isWordByte(byteAt(text, end))) ++end;
    return end;
}

// Calls `visit` with each identifier of the text until it returns false.
template <typename Visit>
void forEachIdentifier(std::string_view text, Visit visit) {
    size_t i = 0;
    while (i < text.size()) {
        if (!startsIdentifier(byteAt(text, i))) {
            ++i;
            continue;
        }
        size_t end = identifierEnd(text, i);
        if (!visit(text.substr(i, end - i))) return;
        i = end;
    }
}

enum class PrefixVerdict { NotDeclaration, NoKeyword, Keyword };

struct KeywordCount {
    size_t keywords = 0;
    bool failed = false;

    // A word run outside every bracketed group: a leading digit, or a word
    // that is no declaration keyword, ends the test.
    void take(std::string_view run) {
        if (!startsIdentifier(byteAt(run, 0)) || run.size() < 2 || run.size() > 11 || !isDeclarationKeyword(run)) {
            failed = true;
        } else {
            ++keywords;
        }
    }
};

// The bytes before the name: declaration keywords, with bracketed groups
// passed over whole, and an opening bracket that never closes passed over
// alone. Read left to right up to the first group that never closes; past it
// every byte is inside that group, and a byte there lies in a group that
// closes exactly when more closing than opening brackets follow it, which a
// right-to-left count tells. So the prefix is read once however its brackets
// fall.
PrefixVerdict scanDeclarationPrefix(std::string_view prefix) {
    KeywordCount count;
    size_t depth = 0;
    size_t unclosed = prefix.size();
    for (size_t i = 0; i < prefix.size() && !count.failed;) {
        uint8_t b = byteAt(prefix, i);
        if (depth > 0) {
            if (isOpener(b)) ++depth;
            if (isCloser(b)) --depth;
            ++i;
        } else if (isOpener(b)) {
            depth = 1;
            unclosed = i;
            ++i;
        } else if (isWordByte(b)) {
            size_t end = identifierEnd(prefix, i);
            count.take(prefix.substr(i, end - i));
            i = end;
        } else {
            ++i;
        }
    }
    if (depth > 0) {
        size_t closers = 0;
        for (size_t x = prefix.size(); x > unclosed + 1 && !count.failed;) {
            uint8_t b = byteAt(prefix, --x);
            if (isCloser(b)) {
                ++closers;
            } else if (isOpener(b)) {
                if (closers > 0) --closers;
            } else if (closers == 0 && isWordByte(b)) {
                size_t start = x;
                while (start > unclosed + 1 && isWordByte(byteAt(prefix, start - 1))) --start;
                count.take(prefix.substr(start, x + 1 - start));
                x = start;
            }
        }
    }
    if (count.failed) return PrefixVerdict::NotDeclaration;
    return count.keywords > 0 ? PrefixVerdict::Keyword : PrefixVerdict::NoKeyword;
}

// Whether the text reads as a return type and qualifiers: outside closed
// bracketed groups (`__alloc_size(1, 2)`, `[[nodiscard]]`) only words,
// blanks, pointer and reference marks, "::" and type arguments; no operator
// of an expression that continues from an earlier line (`!ok || f(x)) {`).
bool isTypePrefix(std::string_view text) {
    size_t depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const uint8_t b = byteAt(text, i);
        if (isOpener(b)) {
            ++depth;
        } else if (isCloser(b)) {
            if (depth == 0) return false;
            --depth;
        } else if (depth > 0) {
            continue;
        } else if (isAsciiDigit(b) && (i == 0 || !isWordByte(byteAt(text, i - 1)))) {
            return false;  // a number, not a word
        } else if (!isWordByte(b) && !isBlank(b) && std::string_view("*&:<>,~").find(static_cast<char>(b)) ==
                                                          std::string_view::npos) {
            return false;
        }
    }
    return depth == 0;
}

// Whether the text holds a word that begins a condition, a loop or a
// statement, never a declaration.
bool holdsStatementWord(std::string_view text) {
    static constexpr std::array<std::string_view, 19> kStatementWords = {
        "if",   "else", "elif",   "for",   "while", "until",  "unless", "switch", "match", "case",
        "when", "do",   "return", "throw", "yield", "await",  "defer",  "go",     "new"};
    bool found = false;
    forEachIdentifier(text, [&found](std::string_view word) {
        found = std::ranges::find(kStatementWords, word) != kStatementWords.end();
        return !found;
    });
    return found;
}

// A ':' or '=' outside brackets after the name.
bool hasBindingAfter(std::string_view rest) {
    size_t depth = 0;
    for (char c : rest) {
        uint8_t b = static_cast<uint8_t>(c);
        if (isOpener(b)) {
            ++depth;
        } else if (isCloser(b)) {
            if (depth > 0) --depth;
        } else if (depth == 0 && (b == ':' || b == '=')) {
            return true;
        }
    }
    return false;
}

}  // namespace

Error addDeclaredName(LocalNames& names, std::string_view text) {
    try {
        forEachIdentifier(text, [&names](std::string_view word) {
            if (word.size() >= 3 && word.size() <= 8 && isDeclarationModifier(word)) return true;
            names.insert(word);
            return false;
        });
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

Error addIdentifiers(LocalNames& names, std::string_view text) {
    try {
        forEachIdentifier(text, [&names](std::string_view word) {
            if (!isKeyword(word)) names.insert(word);
            return true;
        });
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    return Error::None;
}

std::optional<size_t> indexOfName(std::span<const std::string_view> names, std::string_view name) {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    return std::nullopt;
}

bool mayPrecedeDefinition(std::string_view prefix) {
    return scanDeclarationPrefix(prefix) != PrefixVerdict::NotDeclaration ||
           (isTypePrefix(prefix) && !holdsStatementWord(prefix));
}

bool isDefinitionLine(std::string_view line, std::string_view name, const RatingContext& context) {
    const DefinitionShape shape = rateDefinitionShape(line, name, context);
    if (shape.rating == 0) return false;
    if (shape.form != DefinitionForm::Line) return true;
    std::optional<size_t> at = findWholeWordAt(line, name);
    if (!at) return false;
    const std::string_view prefix = line.substr(0, *at);
    switch (scanDeclarationPrefix(prefix)) {
        // A function's own signature may have a return type and qualifiers
        // before its name (`static struct page *alloc(gfp_t gfp) {`); a
        // condition or a statement that calls it may not (`if f(x) {`).
        case PrefixVerdict::NotDeclaration:
            return shape.signature && isTypePrefix(prefix) && !holdsStatementWord(prefix);
        case PrefixVerdict::Keyword: return true;
        case PrefixVerdict::NoKeyword:
            // GNU style writes the return type on the line above (`lookup (const char *name)`).
            if (shape.signature) return true;
            break;
    }
    return hasBindingAfter(line.substr(*at + name.size()));
}

std::optional<std::string_view> findWholeWord(std::string_view text, std::string_view word) {
    std::optional<size_t> at = findWholeWordAt(text, word);
    if (!at) return std::nullopt;
    return text.substr(*at + word.size());
}

}  // namespace prask

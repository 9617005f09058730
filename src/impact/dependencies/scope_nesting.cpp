/*
 * Works out which owners enclose a line by walking up from it and watching the indentation fall,
 * then measures how far one such list of names lies from another. ownerNesting does the walk,
 * definitionScope adds the qualifiers written on the definition's own line, and nestingDistance
 * compares the two results. The names returned are views into the caller's text and line, so both
 * must outlive them.
 */
#include "impact/dependencies/scope_nesting.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

size_t indentOf(std::string_view line) {
    size_t indent = 0;
    while (indent < line.size() && isBlank(byteAt(line, indent))) ++indent;
    return indent;
}

// The name an owner line opens (`CLI::Platform` of `class CLI::Platform < Base`), or empty.
std::string_view ownedName(std::string_view line, std::span<const std::string_view> owner_words) {
    const std::string_view text = trimBlanks(line);
    for (const std::string_view word : owner_words) {
        if (text.size() <= word.size() || !text.starts_with(word) || !isBlank(byteAt(text, word.size()))) continue;
        const std::string_view rest = trimBlanks(text.substr(word.size()));
        size_t end = 0;
        while (end < rest.size() && (isWordByte(byteAt(rest, end)) || rest[end] == ':')) ++end;
        return rest.substr(0, end);
    }
    return {};
}

// Appends the parts of `A::B::C` to `out`.
void addParts(std::string_view qualified, std::vector<std::string_view>& out) {
    while (!qualified.empty()) {
        const size_t colons = qualified.find("::");
        const std::string_view part = qualified.substr(0, colons);
        if (!part.empty()) out.push_back(part);
        if (colons == std::string_view::npos) break;
        qualified.remove_prefix(colons + 2);
    }
}

}  // namespace

std::vector<std::string_view> ownerNesting(std::string_view text, size_t line_start,
                                           std::span<const std::string_view> owner_words) {
    const size_t end = std::min(text.find('\n', line_start), text.size());
    size_t indent = indentOf(text.substr(line_start, end - line_start));
    std::vector<std::string_view> owners;  // innermost first
    for (size_t stop = line_start; indent > 0 && stop > 0;) {
        // The byte before a line's start is the newline that ends the line above, so line_start
        // must be the first byte of a line. At feed 0, feed - 1 would wrap round, hence the tests
        // for it.
        const size_t feed = stop - 1;
        const size_t from = feed == 0 ? 0 : text.rfind('\n', feed - 1);
        const size_t start = from == std::string_view::npos || feed == 0 ? 0 : from + 1;
        const std::string_view line = text.substr(start, feed - start);
        stop = start;
        const size_t here = indentOf(line);
        if (here == line.size() || line[here] == '#' || here >= indent) continue;
        // The limit drops even when the line opens no owner, so a sibling is never taken: from
        // indent 4, a class at 2 counts, an earlier class at 2 does not.
        indent = here;
        if (const std::string_view name = ownedName(line, owner_words); !name.empty()) owners.push_back(name);
    }
    std::vector<std::string_view> nesting;
    // Owners are reversed before they are split, since the parts within a qualified name already
    // run outermost first.
    for (auto owner = owners.rbegin(); owner != owners.rend(); ++owner) addParts(*owner, nesting);
    return nesting;
}

std::vector<std::string_view> definitionScope(std::string_view text, size_t line_start, std::string_view line,
                                              std::string_view name, std::span<const std::string_view> owner_words) {
    std::vector<std::string_view> scope = ownerNesting(text, line_start, owner_words);
    const std::string_view owned = ownedName(line, owner_words);
    const size_t before = owned.size() - std::min(owned.size(), name.size());
    // For CLI::Platform and Platform, before is 13 - 8 = 5 and CLI is added; a bare leading ::
    // gives 2 and adds nothing.
    if (before > 2 && owned.ends_with(name) && owned.substr(0, before).ends_with("::")) {
        addParts(owned.substr(0, before - 2), scope);
    }
    return scope;
}

size_t nestingDistance(std::span<const std::string_view> seed_nesting, std::span<const std::string_view> scope) {
    // The size test must come first, as first() may not ask for more names than the nesting has.
    if (scope.size() > seed_nesting.size() || !std::ranges::equal(scope, seed_nesting.first(scope.size()))) {
        return seed_nesting.size() + 1;
    }
    return seed_nesting.size() - scope.size();
}

}  // namespace prask

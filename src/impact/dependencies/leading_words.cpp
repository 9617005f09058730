/*
 * Skips blanks and line feeds, takes the run of word bytes that follows and looks it up in the
 * language's list; a statement that starts with another byte, such as '(', gives false.
 */
#include "impact/dependencies/leading_words.h"

#include <algorithm>

#include "common/bytes.h"

namespace prask {

bool leadsNoDefinition(std::string_view statement, const LanguageProfile& language) {
    size_t start = 0;
    while (start < statement.size() && (isBlank(byteAt(statement, start)) || statement[start] == '\n')) ++start;
    size_t end = start;
    while (end < statement.size() && isWordByte(byteAt(statement, end))) ++end;
    const std::string_view word = statement.substr(start, end - start);
    return !word.empty() && std::ranges::find(language.non_defining_leads, word) != language.non_defining_leads.end();
}

}  // namespace prask

/*
 * Turns environment text into switches and numbers; the read functions fetch the variable and the
 * parse functions decide what its text means.
 */
#include "common/env.h"

#include <cstdlib>

#include "common/bytes.h"

namespace prask {

bool parseEnvFlag(const char* value) {
    if (value == nullptr) return false;
    // Null is ruled out above because a string_view cannot be built from it.
    std::string_view text(value);
    if (text.empty() || text == "0") return false;
    return !equalsIgnoreAsciiCase(text, "no") && !equalsIgnoreAsciiCase(text, "false");
}

bool readEnvFlag(const char* name) { return parseEnvFlag(std::getenv(name)); }

std::optional<uint64_t> parseEnvInt(std::string_view value) {
    std::string_view text = trimBlanks(value);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    // Accepts no sign or blank itself, so "+-5" and "+ 5" are absent.
    std::optional<uint64_t> result = parseDecimalDigits(text);
    if (!result) return std::nullopt;
    // "-0_0" reads as 0, "-5" as absent.
    if (negative && *result != 0) return std::nullopt;
    return result;
}

std::optional<uint64_t> readEnvInt(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return parseEnvInt(value);
}

}  // namespace prask

/*
 * Works in two independent halves on the same literal. The first keeps the longest stretch of
 * usable bytes as the lower-case needle; the second picks one fixed-width window and spells out
 * its case forms. Either half can come back empty while the other doesn't: "ab" followed by a
 * two-byte character gives the needle "ab" but no variants, because the only four-byte window
 * holds bytes that aren't ASCII.
 */
#include "pattern/prefilter/caseless_aids.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"

namespace prask {

CaselessAids deriveCaselessAids(std::string_view literal, bool unicode) {
    auto usable = [unicode](uint8_t b) {
        if (b >= 0x80) return false;
        return !(unicode && (b == 'K' || b == 'S' || b == 'k' || b == 's'));
    };
    CaselessAids aids;
    size_t best_start = 0;
    size_t best_length = 0;
    for (size_t i = 0; i < literal.size();) {
        if (!usable(byteAt(literal, i))) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < literal.size() && usable(byteAt(literal, j))) ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    if (best_length >= 2) {
        for (size_t k = 0; k < best_length; ++k) aids.needle += static_cast<char>(asciiLower(byteAt(literal, best_start + k)));
    }
    if (literal.size() < 3) return aids;
    size_t width = std::min<size_t>(literal.size(), 4);
    std::optional<size_t> chosen;
    size_t fewest = 0;
    for (size_t start = 0; start + width <= literal.size(); ++start) {
        std::string_view window = literal.substr(start, width);
        bool skip = false;
        size_t letters = 0;
        for (size_t k = 0; k < width; ++k) {
            uint8_t b = byteAt(window, k);
            skip |= !usable(b);
            letters += isAsciiAlpha(b);
        }
        if (skip) continue;
        // The number of variants doubles with each letter, so "a1-b" costs 4 forms where "abcd"
        // costs 16. The strict comparison keeps the leftmost window on a tie.
        if (!chosen || letters < fewest) {
            chosen = start;
            fewest = letters;
        }
    }
    if (!chosen) return aids;
    std::string_view window = literal.substr(*chosen, width);
    // Each bit of k sets the case of one letter, and other bytes use up no bit: for "a1b", k = 2
    // gives "a1B". A window has at most 4 letters, hence at most 16 forms.
    for (uint32_t k = 0; k < (1u << fewest); ++k) {
        std::string variant(window);
        unsigned letter = 0;
        for (char& c : variant) {
            uint8_t b = static_cast<uint8_t>(c);
            if (!isAsciiAlpha(b)) continue;
            c = static_cast<char>((k >> letter) & 1 ? asciiUpper(b) : asciiLower(b));
            ++letter;
        }
        aids.variants.push_back(std::move(variant));
    }
    return aids;
}

}  // namespace prask

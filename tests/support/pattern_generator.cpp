/*
 * Builds random patterns by recursion and random lines by joining pieces, with all choices drawn
 * from the one seeded generator. pattern() combines the leaves from atom() and classAtom(), and
 * the flavour decides which tables these may use. Since every draw advances the shared generator,
 * adding, removing or reordering a pick changes all that follows for a given seed.
 */
#include "support/pattern_generator.h"

#include <string_view>

namespace prask::test {

std::string PatternGenerator::atom() {
    // The flavour is tested first, so Plain makes no draw here. Unicode falls through to the words
    // when its own draw fails, giving one third characters, two ninths words and the rest single
    // ASCII bytes.
    if (flavour_ == PatternFlavour::Unicode && pick(3) == 0) {
        static const char* const kChars[] = {"é", "É", "ü", "\xE2\x84\xAA", "k", "K", "s", "\xC5\xBF", "ß", "€"};
        return kChars[pick(10)];
    }
    if (flavour_ != PatternFlavour::Plain && pick(3) == 0) {
        static const char* const kWords[] = {"foo", "bar", "ab", "abc", "Foo", "a1_", "b.c"};
        return kWords[pick(7)];
    }
    return std::string(1, "abcAB1_ "[pick(8)]);
}

std::string PatternGenerator::classAtom() {
    if (flavour_ == PatternFlavour::Unicode && pick(3) == 0) {
        static const char* const kClasses[] = {"\\p{L}", "[à-ÿ]", "[^é]", "\\x{212A}", "[a-zé]", "\\p{Greek}",
                                               ".", "\\W", "[\\w€]"};
        return kClasses[pick(9)];
    }
    if (flavour_ != PatternFlavour::Plain && pick(3) == 0) {
        static const char* const kRuns[] = {"[a-z]+", "\\d{2,3}", "[ab]{2}", "\\w+", "[^ ]+", "[a-cx-z0-2_.]+"};
        return kRuns[pick(6)];
    }
    static const char* const kClasses[] = {"[abc]", "[^a]", "[a-c]", ".", "\\d", "\\w", "\\s",
                                           "\\D", "\\W", "[[:alpha:]]", "[^[:digit:]b]", "\\."};
    return kClasses[pick(12)];
}

std::string PatternGenerator::pattern(int depth, bool repeated) {
    // From depth 3 on only choices 0 to 3 remain, all of them leaves, which bounds the recursion.
    int choice = pick(depth >= 3 ? 4 : 9);
    // `repeated` is handed down through sequences and groups, so an anchor is replaced by an atom
    // at any depth below a quantifier.
    if (choice == 3 && repeated) choice = 0;
    switch (choice) {
        case 0:
        case 1: return atom();
        case 2: return classAtom();
        case 3: {
            static const char* const kAnchors[] = {"^", "$", "\\b", "\\B"};
            return kAnchors[pick(4)];
        }
        case 4:
        case 5: return pattern(depth + 1, repeated) + pattern(depth + 1, repeated);
        case 6:
            return (pick(2) ? "(?:" : "(") + pattern(depth + 1, repeated) + "|" + pattern(depth + 1, repeated) + ")";
        default: {
            std::string item = pattern(depth + 1, true);
            // Such an ending calls for a group: a bare "?" after "[a-z]+" would make it lazy
            // instead of repeating it. "\\p{L}" is caught too, where the group changes nothing.
            bool quantified = std::string_view("*+?}").find(item.back()) != std::string_view::npos;
            const auto lead = static_cast<uint8_t>(item[0]);
            // Takes the UTF-8 length from the lead byte: 0xC3 gives 2, 0xE2 gives 3. A lone "é"
            // therefore counts as one character and gets no group.
            const size_t lead_length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            const bool one_character = item.size() == lead_length;
            if (!one_character && ((item[0] != '[' && item[0] != '\\' && item != ".") || quantified)) {
                item = "(?:" + item + ")";
            }
            static const char* const kRepeats[] = {"*", "+", "?", "{2}", "{0,2}", "{1,}", "{1,3}", "{0}"};
            return item + kRepeats[pick(8)] + (pick(4) == 0 ? "?" : "");
        }
    }
}

std::string PatternGenerator::text() {
    std::string out;
    // Counts pieces, 0 to 9, not bytes, so the line may be empty.
    for (int n = pick(10); n > 0; --n) {
        if (flavour_ == PatternFlavour::Unicode && pick(4) == 0) {
            static const char* const kChars[] = {"é", "É", "ü", "\xE2\x84\xAA", "\xC5\xBF", "ß", "€", "\xFF", "\xC3"};
            out += kChars[pick(9)];
        } else if (flavour_ != PatternFlavour::Plain && pick(4) == 0) {
            static const char* const kWords[] = {"foo", "bar", "abc", "FOO", "12", "b.c"};
            out += kWords[pick(6)];
        } else {
            out += "abcAB1_ .-"[pick(10)];
        }
    }
    return out;
}

}  // namespace prask::test

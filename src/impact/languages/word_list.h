// A fixed list of words sorted by length, then by bytes, so that a lookup
// compares a word only with the entries of its own length.
#pragma once

#include <algorithm>
#include <span>
#include <string_view>

namespace prask {

struct WordList {
    std::span<const std::string_view> words;

    bool contains(std::string_view word) const {
        const auto less = [](std::string_view a, std::string_view b) {
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        };
        return std::ranges::binary_search(words, word, less);
    }
};

// Whether the entries are sorted as a WordList reads them, each once.
template <size_t N>
constexpr bool sortedByLengthAndBytes(const std::string_view (&words)[N]) {
    for (size_t i = 1; i < N; ++i) {
        const std::string_view a = words[i - 1], b = words[i];
        if (a.size() > b.size() || (a.size() == b.size() && a >= b)) return false;
    }
    return true;
}

}  // namespace prask

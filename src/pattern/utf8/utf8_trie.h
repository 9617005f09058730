// The byte automaton of a code point class: a trie over the UTF-8 sequences of its ranges in which equal
// subtrees (the continuation byte ranges that many lead bytes share) exist once. Built once per distinct range
// list; the NFA construction emits its states anew at every use of the class.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "pattern/forms/code_point_range.h"

namespace prask {

inline constexpr uint32_t kNoTrieNode = 0xFFFFFFFF;

// A range node consumes one byte of [lo, hi] and goes on at `child` (kNoTrieNode: the state after the class);
// a split node goes on at both `first` (the lower byte ranges, preferred) and `second`. A node only refers to
// nodes before it.
struct Utf8TrieNode {
    bool is_split = false;
    uint8_t lo = 0;
    uint8_t hi = 0;
    uint32_t child = kNoTrieNode;  // range node
    uint32_t first = kNoTrieNode;  // split node
    uint32_t second = kNoTrieNode;
};

struct Utf8Trie {
    std::vector<Utf8TrieNode> nodes;
    uint32_t root = kNoTrieNode;
};

// Surrogates yield nothing; a class with nothing else is one range node that never matches (lo 1, hi 0).
Utf8Trie buildUtf8Trie(std::span<const CodePointRange> ranges);

}  // namespace prask

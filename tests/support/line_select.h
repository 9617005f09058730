// Selecting the matching lines of a text through the public entry points, the
// way grep does it: a block of whole lines is asked at once, and only a block
// that holds a match is narrowed down, halved at a line end, to lines asked
// one by one with isMatch. Sparse matches cost about one scan of the text;
// the block size follows the density of matches, so dense ones stay near the
// cost of asking every line. isMatch alone decides which lines are selected.
// Lines are counted as grep counts them: a last line without a '\n' is a
// line, nothing after a final '\n' is one.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#include "pattern/compiled_matcher.h"
#include "search/match_entry.h"
#include "search/search_scratch.h"

namespace prask {

namespace line_select {

// Below this many bytes a block is asked line by line.
inline constexpr size_t kLeafBytes = 1024;
inline constexpr size_t kMinBlockBytes = 4096;
inline constexpr size_t kMaxBlockBytes = size_t{1} << 20;
// A block with a match for every this many bytes is dense.
inline constexpr size_t kDenseMatchBytes = 512;

// Just past the first '\n' at or after `at`, or the text's end.
inline size_t lineEndFrom(std::string_view text, size_t at) {
    const size_t newline = text.find('\n', at);
    return newline == std::string_view::npos ? text.size() : newline + 1;
}

// Whether some line of `block` may match; never false when one does. A
// whole-word regex matcher's engine holds the word rule itself, so its buffer
// cascade screens the lines without the span searches containsMatch adds.
inline bool blockMayMatch(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view block) {
    return matcher.is_regex && matcher.whole_word ? containsMatchByLine(matcher, scratch, block)
                                                  : containsMatch(matcher, block, scratch);
}

template <typename Visit>
void askEachLine(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view block, Visit& visit) {
    while (!block.empty()) {
        const size_t end = block.find('\n');
        const std::string_view line = block.substr(0, end);
        if (isMatch(matcher, scratch, line)) visit(line);
        block.remove_prefix(end == std::string_view::npos ? block.size() : end + 1);
    }
}

// `block` (whole lines) may hold a match, as its screen said.
template <typename Visit>
void narrow(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view block, Visit& visit) {
    if (block.size() <= kLeafBytes) return askEachLine(matcher, scratch, block, visit);
    size_t split = lineEndFrom(block, block.size() / 2);
    if (split == block.size()) {
        const size_t newline = block.rfind('\n', block.size() / 2);
        split = newline == std::string_view::npos ? 0 : newline + 1;
    }
    if (split == 0) return askEachLine(matcher, scratch, block, visit);
    const std::string_view left = block.substr(0, split);
    const std::string_view right = block.substr(split);
    const bool in_left = blockMayMatch(matcher, scratch, left);
    if (in_left) narrow(matcher, scratch, left, visit);
    // With none on the left, the screen's match is on the right.
    if (!in_left || blockMayMatch(matcher, scratch, right)) narrow(matcher, scratch, right, visit);
}

}  // namespace line_select

// Calls visit(line) for each line of `text` that isMatch selects, in order;
// a line is a view into `text` without its '\n'.
template <typename Visit>
void forEachMatchingLine(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view text,
                         Visit visit) {
    using namespace line_select;
    // A PCRE2 matcher asks its lines one by one in any case.
    if (matcher.is_pcre2) return askEachLine(matcher, scratch, text, visit);
    size_t block_bytes = kMinBlockBytes;
    // While matches stand about every few lines, screening and halving only
    // add work: the lines are asked one by one until a block is sparse again.
    bool dense = false;
    while (!text.empty()) {
        const size_t end = text.size() <= block_bytes ? text.size() : lineEndFrom(text, block_bytes);
        const std::string_view block = text.substr(0, end);
        size_t matched = 0;
        auto counted = [&](std::string_view line) {
            ++matched;
            visit(line);
        };
        if (dense || blockMayMatch(matcher, scratch, block)) {
            if (dense) askEachLine(matcher, scratch, block, counted);
            else narrow(matcher, scratch, block, counted);
            dense = matched * kDenseMatchBytes >= block.size();
            block_bytes = std::max(kMinBlockBytes, block_bytes / 4);
        } else {
            block_bytes = std::min(kMaxBlockBytes, block_bytes * 2);
        }
        text.remove_prefix(end);
    }
}

}  // namespace prask

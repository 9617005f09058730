/*
 * Builds shelves from random texts cut into files and holds the answers of the loaded index
 * against plain searches of the same text. A text goes through the shelf writer and
 * parseCodexShelf, then its rows are located, queries are parsed into phrases, and phrases are
 * attributed to files. The references are slow but simple: string find, and sorting whole
 * suffixes. One seeded generator is passed through the helpers, so adding or moving a draw changes
 * the cases drawn after it.
 */
#include "provenance/codex_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <string>

#include "provenance/codex_shelf.h"
#include "provenance/cross_parse.h"
#include "provenance/phrase_attribution.h"
#include "support/codex_shelf_writer.h"

namespace prask {
namespace {

using test::ShelfBits;
using test::ShelfFile;
using test::ShelfOptions;

// The search resumes one byte after the last hit, not after its end, so overlapping occurrences
// count: "aa" in "aaa" gives 0 and 1. The index counts rows, which overlap in the same way.
std::vector<size_t> occurrencesOf(std::string_view text, std::string_view phrase) {
    std::vector<size_t> at;
    for (size_t p = text.find(phrase); p != std::string_view::npos; p = text.find(phrase, p + 1)) at.push_back(p);
    return at;
}

// Suffixes sorted by plain string comparison: a suffix that is a prefix of
// another sorts first, as the end marker demands.
std::vector<uint32_t> naiveSuffixArray(std::string_view text) {
    // One entry more than the text has bytes: the empty suffix at text.size() stands for the end
    // marker and sorts first. For "ab" the result is 2, 0, 1.
    std::vector<uint32_t> sa(text.size() + 1);
    std::iota(sa.begin(), sa.end(), 0);
    std::sort(sa.begin(), sa.end(), [&](uint32_t a, uint32_t b) { return text.substr(a) < text.substr(b); });
    return sa;
}

// An alphabet of 256 draws raw byte values, NUL and those above 127 included; a smaller one counts
// up from 'a', so an alphabet of 1 gives a run of 'a'.
std::string randomText(std::mt19937_64& random, size_t length, unsigned alphabet) {
    std::string text;
    std::uniform_int_distribution<unsigned> pick(0, alphabet - 1);
    for (size_t i = 0; i < length; ++i) text.push_back(static_cast<char>(alphabet == 256 ? pick(random) : 'a' + pick(random)));
    return text;
}

// The text cut into up to `count` non-empty files.
std::vector<ShelfFile> splitIntoFiles(std::mt19937_64& random, const std::string& text, size_t count) {
    std::vector<size_t> cuts{0, text.size()};
    // A cut lies between 1 and size - 1, so neither end file is empty. The size test also keeps
    // the modulus from being zero for a text of one byte.
    for (size_t i = 1; i < count && text.size() > 1; ++i) cuts.push_back(1 + random() % (text.size() - 1));
    std::sort(cuts.begin(), cuts.end());
    // Equal cuts would make an empty file between them. Dropping them is why fewer than `count`
    // files may come back.
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<ShelfFile> files;
    for (size_t i = 0; i + 1 < cuts.size(); ++i) {
        files.push_back({"f" + std::to_string(i), text.substr(cuts[i], cuts[i + 1] - cuts[i])});
    }
    return files;
}

// What attributePhrase gives, from the text itself: the phrase's occurrences
// in the order of their suffixes, each located in (position mod rate) steps
// (the writer marks the rows of positions that are multiples of the rate).
Attribution expectedAttribution(std::string_view text, const std::vector<uint64_t>& starts, std::string_view phrase,
                                uint64_t sample_rate, uint64_t allowance) {
    std::vector<size_t> at = occurrencesOf(text, phrase);
    // The rows of a phrase's interval are in suffix order, not text order, and the order matters
    // because the first occurrence that fits in a file wins.
    std::sort(at.begin(), at.end(), [&](size_t a, size_t b) { return text.substr(a) < text.substr(b); });
    // An occurrence beyond this many tries is not looked at, so a phrase can be a straddler here
    // although a later occurrence lies inside one file.
    at.resize(std::min<size_t>(at.size(), kMaxAttributionTries));
    for (size_t k = 0; k < at.size(); ++k) {
        const uint64_t steps = at[k] % sample_rate;
        // Running out on the first occurrence leaves no position to report, hence PastBound.
        // Running out on a later one still leaves the first position, so the loop ends and the
        // phrase counts as straddling there.
        if (steps > allowance) {
            if (k == 0) return {.kind = Attribution::Kind::PastBound};
            break;
        }
        // The allowance is shared by the occurrences of one phrase. With rate 64 and allowance 40,
        // occurrences at 30 and then 20 cost 30 steps, leave 10, and stop at the second.
        allowance -= steps;
        // The file is the last one starting at or before the position. With starts 0 and 42,
        // position 42 has no start above it, so the bound is index 2 and the file is 1.
        const size_t file = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), at[k]) - starts.begin()) - 1;
        const uint64_t file_end = file + 1 < starts.size() ? starts[file + 1] : text.size();
        if (at[k] + phrase.size() <= file_end) return {.kind = Attribution::Kind::InFile, .file = file, .position = at[k]};
    }
    // Needs at least one occurrence, which holds because the test attributes only phrases whose
    // count is above zero.
    return {.kind = Attribution::Kind::Straddles, .position = at[0]};
}

// A function that returns a value cannot use ASSERT, so a failed load is recorded and an empty
// shelf is returned for the caller to go on with.
CodexShelf load(std::span<const ShelfFile> files, const ShelfOptions& options) {
    Result<CodexShelf> shelf = parseCodexShelf(test::writeShelf(files, options));
    EXPECT_TRUE(shelf.has_value()) << errorName(shelf ? Error::None : shelf.error());
    return shelf ? std::move(*shelf) : CodexShelf{};
}

// Queries: pieces of the text with a few bytes changed, and random bytes.
std::vector<std::string> queriesFor(std::mt19937_64& random, const std::string& text) {
    std::vector<std::string> queries;
    for (int q = 0; q < 12; ++q) {
        const size_t length = 1 + random() % 60;
        const size_t start = random() % text.size();
        std::string query = text.substr(start, length);
        // Changes zero to two bytes. The piece is never empty, since start lies below text.size(),
        // so the modulus is not zero.
        for (size_t changes = random() % 3; changes > 0; --changes) query[random() % query.size()] = static_cast<char>(random());
        // The tail from another place makes a join that the text seldom contains, so the parse has
        // to end a phrase near it.
        queries.push_back(query + text.substr(random() % text.size(), 1 + random() % 8));
    }
    queries.push_back(randomText(random, 30, 256));
    return queries;
}

TEST(CodexIndex, CrossParseAgreesWithBruteForce) {
    std::mt19937_64 random(2024);
    struct TextCase {
        size_t length;
        unsigned alphabet;
    };
    const TextCase texts[] = {{1, 1}, {2, 2}, {60, 1}, {300, 2}, {700, 4}, {1100, 26}, {3000, 256}, {2500, 3}};
    // Rate 1 marks each position, so locating takes no steps; 7 and 64 leave walks of up to 6 and
    // 63 steps.
    const ShelfOptions settings[] = {
        {.bits = ShelfBits::Plain, .sample_rate = 1},
        {.bits = ShelfBits::Rrr, .sample_rate = 7},
        {.bits = ShelfBits::Mixed, .sample_rate = 64},
    };
    for (const TextCase& t : texts) {
        const std::string text = randomText(random, t.length, t.alphabet);
        const std::vector<ShelfFile> files = splitIntoFiles(random, text, 1 + random() % 5);
        std::vector<uint64_t> starts;
        // The step adds the size of file i before moving on to the next: sizes 3 and 7 give starts
        // 0 and 3.
        for (size_t i = 0, at = 0; i < files.size(); at += files[i++].bytes.size()) starts.push_back(at);
        const std::vector<uint32_t> suffixes =
            text.size() <= 1100 ? naiveSuffixArray(text) : test::buildSuffixArray(text);
        // Up to 1100 bytes the naive sort is the reference and also checks the writer's suffix
        // array, which the two longer texts then rely on.
        if (text.size() <= 1100) {
            ASSERT_EQ(test::buildSuffixArray(text), suffixes) << t.length;
        }

        for (const ShelfOptions& options : settings) {
            const CodexShelf shelf = load(files, options);
            const CodexIndex& index = shelf.index;
            // The index counts the end marker as one more row than the text has bytes.
            ASSERT_EQ(index.text_length, text.size() + 1);
            ASSERT_EQ(shelf.file_starts, starts);
            // Every row locates to its suffix.
            for (uint64_t row = 0; row < index.text_length; ++row) {
                ASSERT_EQ(locateRow(index, row), suffixes[row]) << t.length << " row " << row;
            }
            for (const std::string& query : queriesFor(random, text)) {
                size_t covered = 0;
                const std::vector<ProvenancePhrase> phrases = crossParse(index, query);
                // Pieces parsed apart on threads, then joined: the same phrases.
                for (size_t piece : {1, 3, 8, 24}) ASSERT_EQ(crossParse(index, query, 4, piece), phrases) << piece;
                // Attributions made in lanes: those of one phrase at a time,
                // and those of a plain search of the text, for any allowance.
                std::vector<size_t> which;
                // A phrase without an occurrence has no row to start from. Result j below belongs
                // to phrases[which[j]], not to phrases[j].
                for (size_t i = 0; i < phrases.size(); ++i) {
                    if (phrases[i].occurrences > 0) which.push_back(i);
                }
                // 5 is one short of the longest walk at rate 7, and 40 falls inside the range at
                // rate 64, so both outcomes of the bound can arise; the largest value never runs
                // out.
                for (uint64_t allowance : {uint64_t{0}, uint64_t{5}, uint64_t{40}, UINT64_MAX}) {
                    const auto attributions = attributePhrases(shelf, phrases, which, 3, allowance);
                    ASSERT_EQ(attributions.size(), which.size());
                    for (size_t j = 0; j < which.size(); ++j) {
                        const ProvenancePhrase& phrase = phrases[which[j]];
                        ASSERT_EQ(attributions[j], attributePhrase(shelf, phrase, allowance)) << query;
                        const std::string_view bytes = std::string_view(query).substr(phrase.start, phrase.length);
                        ASSERT_EQ(attributions[j], expectedAttribution(text, starts, bytes, options.sample_rate, allowance))
                            << "phrase '" << bytes << "' allowance " << allowance;
                        if (attributions[j]->kind != Attribution::Kind::Straddles) continue;
                        // The pieces tile the phrase, each inside its file.
                        const std::vector<PhrasePiece> pieces = cutAtSeams(shelf, phrase, attributions[j]->position);
                        ASSERT_GT(pieces.size(), 1u);
                        uint64_t at = phrase.start;
                        for (const PhrasePiece& piece : pieces) {
                            ASSERT_EQ(piece.start, at);
                            ASSERT_GT(piece.length, 0u);
                            // Piece starts are offsets in the query, so the distance from the
                            // phrase's start is carried over to the text. A phrase at 4 attributed
                            // to position 40 has its piece at 6 at position 42.
                            const uint64_t position = attributions[j]->position + (piece.start - phrase.start);
                            EXPECT_LE(starts[piece.file], position);
                            EXPECT_LE(position + piece.length, piece.file + 1 < starts.size() ? starts[piece.file + 1] : text.size());
                            at += piece.length;
                        }
                        EXPECT_EQ(at, phrase.start + phrase.length);
                    }
                }
                for (const ProvenancePhrase& phrase : phrases) {
                    // Phrases come in query order and leave no gap: each starts where the last one
                    // ended.
                    ASSERT_EQ(phrase.start, covered);
                    covered += phrase.length;
                    const std::string_view bytes = std::string_view(query).substr(phrase.start, phrase.length);
                    const std::vector<size_t> at = occurrencesOf(text, bytes);
                    ASSERT_EQ(phrase.occurrences, at.size()) << "phrase '" << bytes << "' of '" << query << "'";
                    if (at.empty()) {
                        // A byte the text lacks forms a phrase of its own, with zero occurrences.
                        EXPECT_EQ(phrase.length, 1u);
                        continue;
                    }
                    // Maximal: one more byte to the left no longer occurs.
                    if (phrase.start > 0) {
                        EXPECT_TRUE(occurrencesOf(text, std::string_view(query).substr(phrase.start - 1, phrase.length + 1)).empty());
                    }
                    const Result<uint64_t> position = locateRow(index, phrase.first_row);
                    ASSERT_TRUE(position.has_value());
                    EXPECT_EQ(text.substr(*position, phrase.length), bytes);
                    // The first row holds the occurrence whose suffix sorts first.
                    const size_t smallest = *std::min_element(at.begin(), at.end(), [&](size_t a, size_t b) {
                        // Views keep a comparison from copying two suffixes, as substr on the
                        // string itself would.
                        return std::string_view(text).substr(a) < std::string_view(text).substr(b);
                    });
                    EXPECT_EQ(*position, smallest);
                    const size_t file = fileOfPosition(shelf, *position);
                    EXPECT_LE(starts[file], *position);
                    EXPECT_TRUE(file + 1 == starts.size() || *position < starts[file + 1]);
                }
                EXPECT_EQ(covered, query.size());
            }
        }
    }
}

TEST(CodexIndex, AbsentBytesMarkedRowsAndShelvesWithoutMarks) {
    const std::vector<ShelfFile> files{{"a", "banana bandana"}};
    const CodexShelf shelf = load(files, {.sample_rate = 4});
    const CodexIndex& index = shelf.index;
    EXPECT_TRUE(extendLeft(index, fullInterval(index), 'z').empty());
    EXPECT_EQ(extendLeft(index, fullInterval(index), 'a').size(), 6u);

    // A marked row answers with its own sample.
    for (uint64_t row = 0, marked = 0; row < index.text_length; ++row) {
        if (!testBit(*index.marks, row)) continue;
        // Samples are stored in row order, one for each marked row, so the count of marked rows
        // passed so far is the index of this row's sample.
        EXPECT_EQ(locateRow(index, row), index.samples[marked++]);
    }

    const CodexShelf bare = load(files, {.marks = false});
    EXPECT_FALSE(bare.index.marks.has_value());
    // Extending puts a byte in front, so a phrase is fed from its last byte to its first. Counting
    // needs no marks; only locating does.
    const RowInterval ana = extendLeft(bare.index, extendLeft(bare.index, extendLeft(bare.index, fullInterval(bare.index), 'a'), 'n'), 'a');
    EXPECT_EQ(ana.size(), 3u);  // "ana" twice in banana, once in bandana
    EXPECT_EQ(locateRow(bare.index, ana.lo), fail(Error::Corrupt));
}

}  // namespace
}  // namespace prask

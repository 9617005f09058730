// The kiln against a plain reference (a map from key to the set of files),
// its choice of kiln, pieces and runs cut anywhere and built in any order, and
// the u32 limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/kiln/kiln.h"
#include "store/kiln/kiln_merge.h"
#include "store/kiln/kiln_piece.h"
#include "store/kiln/trigram_key.h"
#include "store/planner/posting_list.h"

namespace prask::store {
namespace {

using Reference = std::map<uint32_t, std::vector<uint32_t>>;

Reference referencePostings(const std::vector<std::string>& files) {
    std::map<uint32_t, std::set<uint32_t>> sets;
    for (uint32_t id = 0; id < files.size(); ++id) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(files[id].data());
        for (size_t i = 0; i + 2 < files[id].size(); ++i) sets[trigramKey(bytes + i)].insert(id);
    }
    Reference out;
    for (const auto& [key, ids] : sets) out[key].assign(ids.begin(), ids.end());
    return out;
}

Reference decodeAll(const TrigramPostings& postings) {
    Reference out;
    std::vector<uint32_t> ids(postings.fileCount);
    for (size_t k = 0; k < postings.keys.size(); ++k) {
        auto n = decodePostingList(postings, k, ids.data(), ids.size());
        EXPECT_TRUE(n.has_value()) << "key index " << k;
        if (n) out[postings.keys[k]].assign(ids.begin(), ids.begin() + *n);
    }
    return out;
}

std::vector<std::string_view> views(const std::vector<std::string>& files) {
    return {files.begin(), files.end()};
}

uint64_t totalOf(const std::vector<std::string>& files) {
    uint64_t total = 0;
    for (const std::string& f : files) total += f.size();
    return total;
}

// Bytes drawn from `alphabet`: a small one repeats keys within and across
// files, a larger one over many short files leaves ids far apart in a list.
std::vector<std::string> randomFiles(uint32_t seed, int count, size_t longest,
                                     std::string_view alphabet = "abcd\n\xC3\xA9 ") {
    std::mt19937 random(seed);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        std::string text(random() % longest, '\0');
        for (char& c : text) c = alphabet[random() % alphabet.size()];
        files.push_back(std::move(text));
    }
    return files;
}

// The postings of pieces cut at `bounds`, built in `order` by workers taking
// turns, each with buffers of `pairCap` pairs; the workers, which hold the
// runs, live as long as the pieces.
struct BuiltPieces {
    std::vector<KilnWorker> workers;
    std::vector<KilnPiece> pieces;
};

BuiltPieces buildPieces(std::span<const std::string_view> contents, const std::vector<uint32_t>& bounds,
                        const std::vector<size_t>& order, size_t workers, uint64_t pairCap) {
    BuiltPieces built;
    for (size_t w = 0; w < workers; ++w) built.workers.emplace_back(pairCap, 1 << 20);
    built.pieces.resize(bounds.size() - 1);
    for (size_t k = 0; k < built.pieces.size(); ++k) {
        built.pieces[k].firstFile = bounds[k];
        built.pieces[k].endFile = bounds[k + 1];
    }
    for (size_t turn = 0; turn < order.size(); ++turn) {
        KilnPiece& piece = built.pieces[order[turn]];
        kilnBuildPiece(built.workers[turn % workers], piece, contents);
        EXPECT_FALSE(piece.failed);
    }
    return built;
}

TEST(Kiln, SmallFilesGiveTheirDistinctKeys) {
    const std::vector<std::string> files = {"ab", "abc", std::string(1000, 'x'), "abc"};
    auto postings = runKiln(views(files), totalOf(files));
    ASSERT_TRUE(postings.has_value());
    EXPECT_EQ(postings->keys, (HugePageVector<uint32_t>{trigramKey(reinterpret_cast<const uint8_t*>("abc")),
                                                        trigramKey(reinterpret_cast<const uint8_t*>("xxx"))}));
    EXPECT_EQ(postings->counts, (HugePageVector<uint32_t>{2, 1}));
    // "abc" in files 1 and 3: the first id, then the difference 2; "xxx" in file 2.
    EXPECT_EQ(postings->postingBytes, (HugePageVector<uint8_t>{1, 2, 2}));
    EXPECT_EQ(postings->offsets, (HugePageVector<uint32_t>{0, 2}));
    EXPECT_EQ(postings->pairCount, 3u);
    EXPECT_EQ(postings->fileCount, 4u);
    EXPECT_TRUE(postings->usable);
}

TEST(Kiln, BothKilnsMatchTheReference) {
    for (uint32_t seed = 1; seed <= 4; ++seed) {
        const std::vector<std::string> files = randomFiles(seed, 40 + 30 * seed, 3000);
        const Reference want = referencePostings(files);
        auto sequential = runKilnOf(KilnKind::Sequential, views(files), totalOf(files));
        auto parallel = runKilnOf(KilnKind::Parallel, views(files), totalOf(files));
        ASSERT_TRUE(sequential.has_value());
        ASSERT_TRUE(parallel.has_value());
        EXPECT_EQ(decodeAll(*sequential), want) << "seed " << seed;
        EXPECT_EQ(sequential->keys, parallel->keys);
        EXPECT_EQ(sequential->offsets, parallel->offsets);
        EXPECT_EQ(sequential->counts, parallel->counts);
        EXPECT_EQ(sequential->postingBytes, parallel->postingBytes);
        EXPECT_EQ(sequential->pairCount, parallel->pairCount);
    }
}

// Tiny buffers put run boundaries inside files (a file's remaining pairs
// start a run whose base is that file); pieces are built in any order by
// workers taking turns, and key ranges merged on any number of threads. The
// lists always come out the same. The wide alphabet over 20,000 files spreads
// ids so that deltas take more than a byte, also where two runs' lists join.
TEST(Kiln, PiecesBuiltInAnyOrderAndMergedOnAnyThreadsMatchTheReference) {
    struct Case {
        const char* what;
        std::vector<std::string> files;
        std::vector<uint32_t> bounds;
        uint64_t pairCap;
        bool longDeltas;  // some delta takes more than a byte
    };
    const Case cases[] = {
        {"short files, small alphabet", randomFiles(9, 30, 200), {0, 7, 19, 30}, 5, false},
        {"many files, wide alphabet", randomFiles(11, 20'000, 8, "abcdefghijklmnop"), {0, 1, 9'000, 9'001, 20'000},
         700, true},
    };
    bool splitInsideFile = false;
    for (const Case& c : cases) {
        const std::vector<std::string_view> contents = views(c.files);
        const auto fileCount = static_cast<uint32_t>(c.files.size());
        const size_t pieceCount = c.bounds.size() - 1;
        std::vector<size_t> inOrder(pieceCount);
        for (size_t k = 0; k < pieceCount; ++k) inOrder[k] = k;
        const BuiltPieces one = buildPieces(contents, c.bounds, inOrder, 1, c.pairCap);
        for (const KilnPiece& piece : one.pieces) {
            for (size_t r = 1; r < piece.runs.size(); ++r) {
                splitInsideFile = splitInsideFile || piece.runs[r].baseFile == piece.runs[r - 1].baseFile;
            }
        }
        const TrigramPostings want = mergeKilnRuns(one.pieces, fileCount, 1);
        EXPECT_EQ(decodeAll(want), referencePostings(c.files)) << c.what;
        EXPECT_EQ(want.postingBytes.size() > want.pairCount, c.longDeltas) << c.what;

        std::vector<size_t> reversed(inOrder.rbegin(), inOrder.rend());
        const BuiltPieces two = buildPieces(contents, c.bounds, reversed, 2, c.pairCap);
        for (size_t threads : {1, 2, 5}) {
            const TrigramPostings got = mergeKilnRuns(two.pieces, fileCount, threads);
            EXPECT_EQ(got.keys, want.keys) << c.what << ", " << threads;
            EXPECT_EQ(got.offsets, want.offsets) << c.what << ", " << threads;
            EXPECT_EQ(got.counts, want.counts) << c.what << ", " << threads;
            EXPECT_EQ(got.postingBytes, want.postingBytes) << c.what << ", " << threads;
            EXPECT_EQ(got.pairCount, want.pairCount) << c.what << ", " << threads;
        }
    }
    EXPECT_TRUE(splitInsideFile);
}

TEST(Kiln, ChoiceFollowsSizeFileCountAndEnvironment) {
    ::unsetenv("ZODE_NO_KILN");
    EXPECT_EQ(chooseKiln(1, 10 << 20), KilnKind::Sequential);
    EXPECT_EQ(chooseKiln(2, 2 * 2'097'152), KilnKind::Parallel);
    EXPECT_EQ(chooseKiln(2, 2 * 2'097'151), KilnKind::Sequential);
    for (const char* value : {"", "0"}) {
        ::setenv("ZODE_NO_KILN", value, 1);
        EXPECT_EQ(chooseKiln(2, 2 * 2'097'152), KilnKind::Sequential) << "'" << value << "'";
    }
    ::unsetenv("ZODE_NO_KILN");
}

TEST(Kiln, PairPastU32CountsMarksThePostingsUnusable) {
    std::vector<KilnPiece> pieces(2);
    pieces[0].pairTotal = uint64_t{1} << 31;
    pieces[1].pairTotal = uint64_t{1} << 31;
    const TrigramPostings postings = mergeKilnRuns(pieces, 7, 4);
    EXPECT_FALSE(postings.usable);
    EXPECT_TRUE(postings.keys.empty());
    EXPECT_TRUE(postings.postingBytes.empty());
    EXPECT_EQ(postings.fileCount, 7u);
}

TEST(Kiln, PairCapIsBoundedPerWorker) {
    EXPECT_EQ(kilnPairCap(1), 2'097'152u);
    EXPECT_EQ(kilnPairCap(4), 1'572'864u);
    EXPECT_EQ(kilnPairCap(1000), 32'768u);
}

}  // namespace
}  // namespace prask::store

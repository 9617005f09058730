// The kiln against a plain reference (a map from key to the set of files),
// its choice of kiln, the run boundary inside a file, and the u32 limit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <string>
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

std::vector<std::string> randomFiles(uint32_t seed, int count, size_t longest) {
    std::mt19937 random(seed);
    std::vector<std::string> files;
    for (int i = 0; i < count; ++i) {
        std::string text(random() % longest, '\0');
        // A small alphabet, so keys repeat within and across files.
        for (char& c : text) c = "abcd\n\xC3\xA9 "[random() % 8];
        files.push_back(std::move(text));
    }
    return files;
}

TEST(Kiln, SmallFilesGiveTheirDistinctKeys) {
    const std::vector<std::string> files = {"ab", "abc", std::string(1000, 'x'), "abc"};
    auto postings = runKiln(views(files), totalOf(files));
    ASSERT_TRUE(postings.has_value());
    EXPECT_EQ(postings->keys, (std::vector<uint32_t>{trigramKey(reinterpret_cast<const uint8_t*>("abc")),
                                                     trigramKey(reinterpret_cast<const uint8_t*>("xxx"))}));
    EXPECT_EQ(postings->counts, (std::vector<uint32_t>{2, 1}));
    // "abc" in files 1 and 3: the first id, then the difference 2; "xxx" in file 2.
    EXPECT_EQ(postings->postingBytes, (std::vector<uint8_t>{1, 2, 2}));
    EXPECT_EQ(postings->offsets, (std::vector<uint32_t>{0, 2}));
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

// Tiny buffers put run boundaries inside files: a file's remaining pairs
// start a run whose base is that file.
TEST(Kiln, RunsSplitInsideFilesMergeToTheReference) {
    const std::vector<std::string> files = randomFiles(9, 30, 200);
    const std::vector<std::string_view> contents = views(files);
    std::vector<KilnPiece> pieces(3);
    const uint32_t bounds[] = {0, 7, 19, 30};
    for (int k = 0; k < 3; ++k) {
        pieces[k].firstFile = bounds[k];
        pieces[k].endFile = bounds[k + 1];
        pieces[k].pairCap = 5;
        kilnBuildPiece(pieces[k], contents);
        ASSERT_FALSE(pieces[k].failed);
    }
    bool splitInsideFile = false;
    for (const KilnPiece& piece : pieces) {
        for (size_t r = 1; r < piece.runs.size(); ++r) {
            splitInsideFile = splitInsideFile || piece.runs[r].baseFile == piece.runs[r - 1].baseFile;
        }
    }
    EXPECT_TRUE(splitInsideFile);
    const Reference want = referencePostings(files);
    const TrigramPostings one = mergeKilnRuns(pieces, 30, 1);
    EXPECT_EQ(decodeAll(one), want);
    // Key ranges merged on several threads join into the same bytes.
    for (size_t threads : {2, 5}) {
        const TrigramPostings split = mergeKilnRuns(pieces, 30, threads);
        EXPECT_EQ(split.keys, one.keys) << threads;
        EXPECT_EQ(split.offsets, one.offsets) << threads;
        EXPECT_EQ(split.counts, one.counts) << threads;
        EXPECT_EQ(split.postingBytes, one.postingBytes) << threads;
    }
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

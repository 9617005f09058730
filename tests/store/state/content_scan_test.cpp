// The one-pass scan against a plain first NUL and line count, on known cases
// and on generated buffers fed whole and in pieces.
#include "store/state/content_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "store/state/file_table.h"

namespace prask::store {
namespace {

using namespace std::string_literals;

constexpr size_t kBlock = 65'536;

// The LF bytes of the searchable prefix, plus one for its unterminated last line.
uint32_t plainLineCount(std::string_view bytes, std::optional<uint64_t> nul) {
    const size_t end = nul ? *nul / kBlock * kBlock : bytes.size();
    if (end == 0) return 0;
    const std::string_view prefix = bytes.substr(0, end);
    return static_cast<uint32_t>(std::ranges::count(prefix, '\n') + (prefix.back() != '\n' ? 1 : 0));
}

ContentScan scanInPieces(std::string_view bytes, size_t piece) {
    ContentScan scan;
    for (size_t at = 0; at < bytes.size(); at += piece) scan.feed(bytes.substr(at, piece));
    return scan;
}

TEST(ContentScan, CountsTheSearchablePrefix) {
    struct Case {
        std::string bytes;
        std::optional<uint64_t> nul;
        uint32_t lines;
    };
    std::string nulAt70000(70'010, 'a');
    nulAt70000[70'000] = '\0';
    for (size_t i = 99; i < nulAt70000.size(); i += 100) nulAt70000[i] = '\n';
    std::string nulAt65536(65'536, '\n');
    nulAt65536 += "\0x"s;
    for (const Case& c : {
             Case{"", std::nullopt, 0},
             Case{"a", std::nullopt, 1},
             Case{"\n", std::nullopt, 1},
             Case{"\n\n", std::nullopt, 2},
             Case{"a\nb", std::nullopt, 2},
             Case{"a\nb\n", std::nullopt, 2},
             Case{"0123456789\0x\n"s, 10, 0},  // a NUL in the first 64 KiB: nothing searchable
             Case{"\0"s, 0, 0},
             Case{nulAt70000, 70'000, 656},  // 655 LF bytes in the first 65,536 bytes, then an unfinished line
             Case{nulAt65536, 65'536, 65'536},
         }) {
        EXPECT_EQ(findFirstNul(c.bytes), c.nul) << c.bytes.size();
        EXPECT_EQ(plainLineCount(c.bytes, c.nul), c.lines) << c.bytes.size();
        const ContentScan scan = scanContent(c.bytes);
        EXPECT_EQ(scan.firstNul(), c.nul) << c.bytes.size();
        EXPECT_EQ(scan.lines(), c.lines) << c.bytes.size();
    }
}

// NULs at and around the 64 KiB multiples, and none; LF bytes none, sparse,
// dense and all (lane sums past 255); with and without a last LF; fed whole
// and in pieces that cut the vector steps and the blocks anywhere.
TEST(ContentScan, MatchesThePlainScanInAnyPieces) {
    std::mt19937 random(20240611);
    const size_t sizes[] = {1, 15, 16, 17, 63, 64, 65, 1000, kBlock - 1, kBlock, kBlock + 1, 3 * kBlock + 777};
    const size_t pieces[] = {1, 15, 16, 17, 64, 4096, kBlock - 1, kBlock, 100'000};
    const double lfShares[] = {0.0, 0.01, 0.3, 1.0};
    for (size_t size : sizes) {
        std::vector<std::optional<size_t>> nuls = {std::nullopt, 0, size - 1, size / 2};
        for (size_t block = kBlock; block <= size; block += kBlock) {
            for (size_t at : {block - 1, block, block + 1}) {
                if (at < size) nuls.push_back(at);
            }
        }
        for (double lfShare : lfShares) {
            std::bernoulli_distribution lf(lfShare);
            std::string bytes(size, 'x');
            for (char& b : bytes) b = lf(random) ? '\n' : static_cast<char>('a' + random() % 26);
            for (bool lastLf : {false, true}) {
                bytes.back() = lastLf ? '\n' : 'z';
                for (std::optional<size_t> nul : nuls) {
                    std::string text = bytes;
                    if (nul) text[*nul] = '\0';
                    const std::optional<uint64_t> first = findFirstNul(text);
                    const uint32_t lines = plainLineCount(text, first);
                    const ContentScan whole = scanContent(text);
                    ASSERT_EQ(whole.firstNul(), first) << size << " " << lfShare;
                    ASSERT_EQ(whole.lines(), lines) << size << " " << lfShare;
                    for (size_t piece : pieces) {
                        if (piece == 1 && size > 1000) continue;
                        const ContentScan cut = scanInPieces(text, piece);
                        ASSERT_EQ(cut.firstNul(), first) << size << " " << lfShare << " " << piece;
                        ASSERT_EQ(cut.lines(), lines) << size << " " << lfShare << " " << piece;
                        ASSERT_EQ(cut.done(), first.has_value());
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace prask::store

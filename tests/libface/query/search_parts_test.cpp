#include "libface/query/search_parts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/processor_count.h"
#include "libface/query/file_selection.h"
#include "libface/query/stored_hit.h"
#include "pattern/matcher_builder.h"
#include "store/prepare_pattern.h"
#include "support/faulty_memory.h"
#include "support/temp_dir.h"

namespace prask::libface {
namespace {

std::vector<SearchFile> filesOf(const std::vector<std::string>& contents) {
    std::vector<SearchFile> files;
    for (const std::string& content : contents) files.push_back({"f", content, std::nullopt});
    return files;
}

// Files a search scans: their bytes in memory, and a file on disk under each
// path, which the scan requires to exist still.
struct FilesOnDisk {
    explicit FilesOnDisk(std::vector<std::string> texts) : contents(std::move(texts)) {
        for (size_t f = 0; f < contents.size(); ++f) {
            paths.push_back(dir.write("f" + std::to_string(100 + f), "").string());
        }
        for (size_t f = 0; f < contents.size(); ++f) files.push_back({paths[f], contents[f], std::nullopt});
    }
    test::TempDir dir;
    std::vector<std::string> contents;
    std::vector<std::string> paths;
    std::vector<SearchFile> files;
};

TEST(SplitBatchByBytes, PartsFollowBytesCpusAndFiles) {
    struct Case {
        std::vector<size_t> sizes;
        uint64_t cpus;
        std::optional<std::vector<uint64_t>> bounds;
    };
    const Case cases[] = {
        {{262'143}, 8, std::nullopt},
        {{131'072, 131'072}, 2, std::vector<uint64_t>{0, 1, 2}},
        {{131'072, 131'072}, 1, std::nullopt},
        {{300'000}, 8, std::nullopt},
        // A file larger than a share sets one boundary only: trailing parts stay empty.
        {{10, 10, 1'000'000}, 3, std::vector<uint64_t>{0, 3, 3, 3}},
        {std::vector<size_t>(40, 10'000), 64, std::nullopt},
    };
    for (const Case& c : cases) {
        std::vector<std::string> contents;
        for (size_t size : c.sizes) contents.emplace_back(size, 'x');
        const auto bounds = splitBatchByBytes(filesOf(contents), c.cpus);
        if (c.sizes.size() == 40) {
            ASSERT_TRUE(bounds);
            EXPECT_EQ(bounds->size(), 17u);  // never more than sixteen parts
            EXPECT_EQ(bounds->back(), 40u);
            continue;
        }
        EXPECT_EQ(bounds, c.bounds);
    }
}

TEST(PathOrder, SlashFirstThenBytesThenPrefix) {
    std::vector<std::string> paths = {"a.b", "a-b", "a/b", "a", "b", "a\xff", "A"};
    std::stable_sort(paths.begin(), paths.end(), pathOrderLess);
    EXPECT_EQ(paths, (std::vector<std::string>{"A", "a", "a/b", "a-b", "a.b", "a\xff", "b"}));
}

class Keep final : public LineConsumer {
public:
    bool take(const ReportedLine& line) override {
        lines.emplace_back(line.line);
        return true;
    }
    std::vector<std::string> lines;
};

// Parts keep their hits in buffers over the given memory: running out there
// fails the search with OutOfMemory, never the process; a part that stops at
// the hit limit never needs that memory.
TEST(SearchInParts, OutOfMemoryInAPartIsAnErrorAndTheHitLimitBoundsMemory) {
    if (processorCount() < 2) GTEST_SKIP() << "one processor: no parts";
    std::string text;
    for (int i = 0; i < 40'000; ++i) text += "a line\n";
    const FilesOnDisk disk(std::vector<std::string>(4, text));
    const std::vector<SearchFile>& files = disk.files;
    store::QueryConfig query;
    query.pattern = "line";
    auto matcher = store::preparePattern(query);
    ASSERT_TRUE(matcher && *matcher);
    test::FaultyMemory memory;
    memory.fail_from_size = 16 << 10;

    Keep all;
    const auto failed = searchInParts(**matcher, query, files, PartLimits{}, all, &memory);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), Error::OutOfMemory);
    EXPECT_GT(memory.failures.load(), 0u);

    memory.failures = 0;
    Keep first;
    const auto limited = searchInParts(**matcher, query, files, PartLimits{.maxHits = 1}, first, &memory);
    ASSERT_TRUE(limited);
    EXPECT_TRUE(limited->handled);
    EXPECT_EQ(memory.failures.load(), 0u);
    ASSERT_GE(first.lines.size(), 1u);
    EXPECT_EQ(first.lines[0], "a line");
}

// Each reported line as text: path, number, context mark and spans.
class Record final : public LineConsumer {
public:
    explicit Record(uint64_t stopAt = 0) : stopAt_(stopAt) {}
    bool take(const ReportedLine& line) override {
        std::string text = std::string(line.path) + ":" + std::to_string(line.number) + (line.is_context ? "-" : ":");
        for (uint64_t i = 0; i < line.spans.size(); ++i) {
            text += " " + std::to_string(line.spans[i].start) + "-" + std::to_string(line.spans[i].end);
        }
        lines.push_back(std::move(text));
        return lines.size() != stopAt_;
    }
    std::vector<std::string> lines;

private:
    uint64_t stopAt_;
};

std::vector<std::string> sequentialLines(const CompiledMatcher& matcher, const store::QueryConfig& query,
                                         const std::vector<SearchFile>& files) {
    auto scanner = LineScanner::create(matcher, query);
    EXPECT_TRUE(scanner);
    Record all;
    for (const SearchFile& file : files) scanner->scanFile(file, all);
    return all.lines;
}

// The hand-over gives the consumer exactly what a sequential scan of the
// files still on disk gives, in its order, whether the parts run free or
// must wait after every hit (a budget of one byte: each hit is a chunk of
// its own and every part but the one handed over waits after each), with
// context lines, per-file limits, spans of each kind, and when the consumer
// stops early.
TEST(SearchInParts, HandOverGivesTheSequentialOrder) {
    if (processorCount() < 2) GTEST_SKIP() << "one processor: no parts";
    std::vector<std::string> contents;
    for (int f = 0; f < 40; ++f) {
        std::string text;
        // Files of unequal sizes and hits, some without any.
        for (int i = 0; i < 600 + 41 * f; ++i) {
            text += (i % (f % 7 + 2) == 0 && f % 9 != 4) ? "key x" + std::to_string(i) + " k\n" : "a row\n";
        }
        contents.push_back(std::move(text));
    }
    const FilesOnDisk disk(std::move(contents));
    const std::vector<SearchFile>& files = disk.files;
    // Files gone from the disk since the index read them are left out.
    std::vector<SearchFile> present;
    for (size_t f = 0; f < files.size(); ++f) {
        if (f == 5 || f == 33) {
            std::filesystem::remove(disk.paths[f]);
        } else {
            present.push_back(files[f]);
        }
    }
    struct Case {
        const char* pattern;
        uint64_t context;
        uint64_t lineLimit;
        uint64_t maxHits;
    };
    const Case cases[] = {{"k", 0, 0, 0}, {"x[0-9]+", 1, 0, 0}, {"w*", 0, 0, 0}, {"key", 2, 3, 0}, {"k", 0, 0, 5}};
    const PartBudget budgets[] = {PartBudget{}, PartBudget{.chunkBytes = 1, .inFlightBytes = 1},
                                  PartBudget{.chunkBytes = 4096, .inFlightBytes = 16384}};
    for (const Case& c : cases) {
        store::QueryConfig query;
        query.pattern = c.pattern;
        query.contextBefore = c.context;
        query.contextAfter = c.context;
        query.line_limit_set = c.lineLimit != 0;
        query.lineLimit = c.lineLimit;
        auto matcher = store::preparePattern(query);
        ASSERT_TRUE(matcher && *matcher);
        const std::vector<std::string> expected = sequentialLines(**matcher, query, present);
        ASSERT_GT(expected.size(), 300u);
        for (const PartBudget& budget : budgets) {
            for (const uint64_t stopAt : {uint64_t{0}, uint64_t{1}, uint64_t{777}}) {
                test::FaultyMemory memory;
                Record got(stopAt);
                const auto outcome = searchInParts(**matcher, query, files, PartLimits{.maxHits = c.maxHits}, got,
                                                   &memory, budget);
                ASSERT_TRUE(outcome);
                EXPECT_TRUE(outcome->handled);
                std::vector<std::string> want = expected;
                if (stopAt != 0 && want.size() > stopAt) want.resize(stopAt);
                // Each part keeps up to maxHits, of which the consumer takes
                // the first maxHits.
                if (c.maxHits != 0) {
                    want.resize(std::min<size_t>(want.size(), c.maxHits));
                    got.lines.resize(std::min<size_t>(got.lines.size(), c.maxHits));
                }
                EXPECT_EQ(got.lines, want) << c.pattern << " chunk " << budget.chunkBytes << " stop " << stopAt;
                EXPECT_EQ(memory.live_bytes.load(), 0);
            }
        }
    }
}

// Stops at the n-th line; 0: never.
class StopAt final : public LineConsumer {
public:
    explicit StopAt(uint64_t n) : n_(n) {}
    bool take(const ReportedLine&) override { return ++taken != n_; }
    uint64_t taken = 0;

private:
    uint64_t n_;
};

// The hits held at once follow the budget, not the files: patterns that
// match at every position of every line, over sixteen parts of hits, with
// spans kept ("o*") or told by their count ("x*": no x in the lines),
// whether the consumer takes every line or stops at the first, and either
// way every part ends (the call returns).
TEST(SearchInParts, HeldHitsStayBoundedWhateverTheFilesHold) {
    if (processorCount() < 2) GTEST_SKIP() << "one processor: no parts";
    std::string text;
    for (int i = 0; i < 20'000; ++i) text += "some words\n";
    const FilesOnDisk disk(std::vector<std::string>(16, text));
    const std::vector<SearchFile>& files = disk.files;
    // Kept all at once, the 320,000 hits would take 20 MB ("x*") and over
    // 70 MB ("o*": a hit and eight spans each).
    const PartBudget budget{.chunkBytes = 16 * 1024, .inFlightBytes = 256 * 1024};
    constexpr int64_t kBound = 4 * 1024 * 1024;
    for (const char* pattern : {"x*", "o*"}) {
        store::QueryConfig query;
        query.pattern = pattern;
        auto matcher = store::preparePattern(query);
        ASSERT_TRUE(matcher && *matcher);
        for (const uint64_t stopAt : {uint64_t{1}, uint64_t{0}}) {
            test::FaultyMemory memory;
            StopAt consumer(stopAt);
            const auto outcome = searchInParts(**matcher, query, files, PartLimits{}, consumer, &memory, budget);
            ASSERT_TRUE(outcome);
            EXPECT_TRUE(outcome->handled);
            EXPECT_TRUE(outcome->status);
            EXPECT_EQ(consumer.taken, stopAt == 1 ? 1u : 320'000u);
            EXPECT_LT(memory.peak_bytes.load(), kBound) << pattern << " stop at " << stopAt;
            EXPECT_EQ(memory.live_bytes.load(), 0);
        }
    }
}

TEST(SmartCase, UpperCaseLettersBeyondAscii) {
    struct Case {
        std::string_view pattern;
        bool upper;
    };
    const Case cases[] = {
        {"abc", false}, {"aBc", true},          {"", false},        {"\xc7\x85x", true} /* U+01C5, Lt */,
        {"\xce\xa3", true} /* U+03A3, Lu */,    {"\xcf\x83", false} /* U+03C3 */,
        {"\xff" "abc", false},                  {"\xc3", false} /* cut short */,
        {"\\W\\S", true},
    };
    for (const Case& c : cases) EXPECT_EQ(store::holdsUpperCase(c.pattern), c.upper) << c.pattern;
}

std::vector<std::pair<uint64_t, uint64_t>> spansOf(std::string_view pattern, bool fixed, bool word,
                                                   std::string_view line, bool hasNewline = true) {
    store::QueryConfig query;
    query.pattern = pattern;
    query.fixed_strings = fixed;
    query.whole_word = word;
    auto matcher = store::preparePattern(query);
    EXPECT_TRUE(matcher && *matcher);
    auto scanner = LineScanner::create(**matcher, query);
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    const LineSpans found = scanner->collectSpans(line, hasNewline);
    for (uint64_t i = 0; i < found.size(); ++i) spans.emplace_back(found[i].start, found[i].end);
    return spans;
}

using Spans = std::vector<std::pair<uint64_t, uint64_t>>;

TEST(CollectSpans, LiteralAndEmptyMatches) {
    EXPECT_EQ(spansOf("aa", true, false, "aaaa"), (Spans{{0, 2}, {2, 4}}));
    EXPECT_EQ(spansOf("aa", true, true, "aaa aa"), (Spans{{4, 6}}));
    EXPECT_EQ(spansOf("x*", false, false, "ab"), (Spans{{0, 0}, {1, 1}, {2, 2}}));
    // No empty span after a recorded one, nor at the end of an unterminated
    // last line.
    EXPECT_EQ(spansOf("x*", false, false, "xa", false), (Spans{{0, 1}}));
    EXPECT_EQ(spansOf("$", false, false, "ab", false), Spans{});
    EXPECT_EQ(spansOf("$", false, false, "ab", true), (Spans{{2, 2}}));
    // No empty span from a pattern that cannot match an empty line.
    EXPECT_EQ(spansOf("\\b", false, false, "ab cd"), Spans{});
    // A whole-word literal that the word test rejects does not hide the next
    // occurrence, which overlaps it.
    EXPECT_EQ(spansOf("a a", true, true, "ba a a"), (Spans{{3, 6}}));
}

// A line whose matches show no span is still a matching line: "$" on a
// file's unterminated last line, a word boundary, a whole-word literal after
// a rejected occurrence that overlaps it.
TEST(CollectSpans, LinesWithoutSpansStillMatch) {
    struct Case {
        std::string_view pattern;
        bool fixed;
        bool word;
        std::string_view file;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"$", false, false, "ab\ncd", {"ab", "cd"}},
        {"\\b", false, false, "ab cd\n \n", {"ab cd"}},
        {"a a", true, true, "ba a a\nba a\n", {"ba a a"}},
    };
    for (const Case& c : cases) {
        store::QueryConfig query;
        query.pattern = c.pattern;
        query.fixed_strings = c.fixed;
        query.whole_word = c.word;
        auto matcher = store::preparePattern(query);
        ASSERT_TRUE(matcher && *matcher);
        auto scanner = LineScanner::create(**matcher, query);
        ASSERT_TRUE(scanner);
        Keep kept;
        scanner->scanFile({"f", c.file, std::nullopt}, kept);
        EXPECT_EQ(kept.lines, c.lines) << c.pattern;
    }
}

// A long line of many matches: its spans are those of its repeated piece
// on a line of its own, shifted, for regexes that find their spans with each
// engine (literal, class run, bounds DFA, NFA with word looks) and for empty
// matches.
TEST(CollectSpans, ALongLineGivesThePiecesSpans) {
    const std::string piece = "foo12 bar_3 x ";
    std::string line;
    constexpr int kCopies = 4000;
    for (int i = 0; i < kCopies; ++i) line += piece;
    for (const char* pattern : {"foo", "[0-9]+", "\\w+_\\d", "\\bbar\\w*", "x*", "o|a"}) {
        const Spans one = spansOf(pattern, false, false, piece);
        ASSERT_FALSE(one.empty()) << pattern;
        Spans expected;
        for (uint64_t k = 0; k < kCopies; ++k) {
            for (auto [start, end] : one) {
                // The end of one piece is the start of the next: its empty
                // span there is the next piece's first.
                if (start == piece.size()) continue;
                expected.emplace_back(start + k * piece.size(), end + k * piece.size());
            }
        }
        if (one.back().first == piece.size()) expected.push_back({line.size(), line.size()});
        EXPECT_EQ(spansOf(pattern, false, false, line), expected) << pattern;
    }
}

}  // namespace
}  // namespace prask::libface

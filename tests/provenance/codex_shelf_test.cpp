/*
 * Checks which shelf bytes the parser accepts and what loaded shelves then answer. The tests start
 * from one small image, change its fields or its encoded bytes, and mostly sign the result again,
 * so that the parser's structural checks are reached instead of the signet check. Some damaged
 * shelves still load, and those are queried to see that the calls end in an answer or an error.
 * The last tests read the paths straight from the header and compare them with those of the full
 * parse.
 */
#include "provenance/codex_shelf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <span>

#include "provenance/cross_parse.h"
#include "provenance/phrase_attribution.h"
#include "support/codex_shelf_writer.h"

namespace prask {
namespace {

using test::appendSignet;
using test::BitString;
using test::encodeBitvector;
using test::encodeCdxSection;
using test::encodeShelf;
using test::encodeShelfBody;
using test::NodeImage;
using test::ShelfBits;
using test::ShelfFile;
using test::ShelfImage;

// The tests below count on these lengths: 42, 0, 40 and 4 bytes. Three files are stored, as the
// empty one is dropped, and header offsets computed with 3 * 8 depend on that.
const std::vector<ShelfFile> kFiles{
    {"src/main.c", "int main(void) {\n    return helper(42);\n}\n"},
    {"empty.txt", ""},
    {"docs/notes.md", "# Notes\nhelper(42) is called from main.\n"},
    {"z", "tail"},
};

// Each call builds a new image, so a test can change its own freely. The negative time shows that
// the field is read back as signed.
ShelfImage baseImage() {
    return test::buildShelfImage(kFiles, {.build_time_ns = -5, .bits = ShelfBits::Mixed, .sample_rate = 4});
}

Result<CodexShelf> parse(const std::string& file) { return parseCodexShelf(file); }

// What parsing says, by name: "None" for a shelf that loads.
std::string_view verdict(const std::string& file) {
    const Result<CodexShelf> shelf = parse(file);
    return errorName(shelf ? Error::None : shelf.error());
}

// A record opens with one kind byte, followed by its length in 8 bytes. The length is therefore
// unaligned, and memcpy reads it without a misaligned access.
uint64_t recordLength(const std::string& record) {
    uint64_t length;
    std::memcpy(&length, record.data() + 1, 8);
    return length;
}

// The section's body with one change, signed again.
std::string withSectionBody(const ShelfImage& image, const std::function<void(std::string&)>& change) {
    std::string section = encodeCdxSection(image.cdx);
    // The section ends in a signet of its own. It is cut off before the change and made anew after
    // it, and then the whole body is signed too; with either one stale, the shelf would be refused
    // for its signet and not for the change under test.
    section.resize(section.size() - kSignetLength);
    change(section);
    return appendSignet(encodeShelfBody(image, appendSignet(section)));
}

TEST(ShelfFormat, AValidShelfReadsBack) {
    const ShelfImage image = baseImage();
    // The encoded string is a temporary that is gone after this line, while the paths read below
    // are views, so the shelf itself has to keep their bytes alive.
    Result<CodexShelf> shelf = parse(encodeShelf(image));
    ASSERT_TRUE(shelf.has_value());
    EXPECT_EQ(shelf->build_time_ns, -5);
    // The empty file is left out by the writer: every file holds a byte.
    EXPECT_EQ(shelf->paths, (std::vector<std::string_view>{"src/main.c", "docs/notes.md", "z"}));
    // Running sums of the stored lengths: 0, then 42, then 42 + 40 = 82.
    EXPECT_EQ(shelf->file_starts, (std::vector<uint64_t>{0, 42, 82}));
    // 42 + 40 + 4 bytes of text and the end marker.
    EXPECT_EQ(shelf->index.text_length, 87u);
    EXPECT_EQ(shelf->index.parameter, 4u);
    EXPECT_EQ(fileOfPosition(*shelf, 0), 0u);
    EXPECT_EQ(fileOfPosition(*shelf, 41), 0u);
    EXPECT_EQ(fileOfPosition(*shelf, 42), 1u);
    // Position 86 is the end marker, just past the last byte of "z" at 85; it counts to the last
    // file.
    EXPECT_EQ(fileOfPosition(*shelf, 86), 2u);

    // Moving the shelf keeps its paths valid.
    CodexShelf moved = std::move(*shelf);
    EXPECT_EQ(moved.paths[2], "z");
}

// Whether a shelf parsed with its signets handed on holds once they are
// checked: a damaged one fails either at once or at hold().
bool holdsWithPendingSignets(const std::string& file) {
    // With a list for pending signets the parser may return a shelf before its signets are
    // checked, so such a shelf counts as valid only once hold() returns true.
    PendingSignets pending;
    const Result<CodexShelf> shelf = parseCodexShelf(ShelfBytes(file), SignetPolicy::Verify, &pending);
    if (!shelf) {
        // The damaged byte may break the structure before any signet is compared. That is a
        // correct outcome too, but the error must still be Corrupt.
        EXPECT_EQ(shelf.error(), Error::Corrupt);
        return false;
    }
    return pending.hold();
}

TEST(ShelfFormat, AnyChangedByteOrShortFileIsCorrupt) {
    const std::string file = encodeShelf(baseImage());
    // The intact file has to pass first; otherwise a helper that always said false would satisfy
    // the loop.
    EXPECT_TRUE(holdsWithPendingSignets(file));
    for (size_t i = 0; i < file.size(); ++i) {
        std::string changed = file;
        // XOR with a nonzero constant alters any byte value, so no round tests the unchanged file.
        changed[i] = static_cast<char>(changed[i] ^ 0x5a);
        ASSERT_EQ(verdict(changed), "Corrupt") << "byte " << i;
        ASSERT_FALSE(holdsWithPendingSignets(changed)) << "byte " << i;
    }
    // These are too short to hold even the signet itself.
    for (size_t length = 0; length < kSignetLength; ++length) {
        EXPECT_EQ(verdict(file.substr(0, length)), "Corrupt") << length;
    }
    // Here the signet matches its body, but an empty body has no header to read.
    EXPECT_EQ(verdict(appendSignet("")), "Corrupt");
}

TEST(ShelfFormat, StructuralViolationsAreCorruptEvenWhenSigned) {
    struct Case {
        std::string name;
        // Takes the image by value, so a case changes its own copy.
        std::function<std::string(ShelfImage)> file;
        bool valid = false;
    };
    // The three makers differ in when the change happens: image alters fields before encoding,
    // body alters the encoded body before the outer signet, and section alters the section's bytes
    // before both signets.
    auto image = [](const std::function<void(ShelfImage&)>& change) {
        // `change` is captured by value because the returned lambda outlives the argument, which
        // is a temporary at the call; a captured reference would dangle when the case runs.
        return [change](ShelfImage shelf) {
            change(shelf);
            return encodeShelf(shelf);
        };
    };
    auto body = [](const std::function<void(std::string&)>& change) {
        return [change](ShelfImage shelf) {
            // The section's own signet is not renewed here, so changes meant for the inside of the
            // section go through `section`.
            std::string bytes = encodeShelfBody(shelf);
            change(bytes);
            return appendSignet(bytes);
        };
    };
    auto section = [](const std::function<void(std::string&)>& change) {
        return [change](ShelfImage shelf) { return withSectionBody(shelf, change); };
    };
    auto noFiles = [](ShelfImage& s) {
        s = test::buildShelfImage({}, {});
    };
    // A node whose children are both nodes, and one with a node child.
    auto innerNode = [](const ShelfImage& s) {
        // A child of zero or above is the index of a node; a negative one is a leaf.
        for (size_t i = 0; i < s.cdx.nodes.size(); ++i) {
            if (s.cdx.nodes[i].child0 >= 0 && s.cdx.nodes[i].child1 >= 0) return i;
        }
        return size_t{0};
    };

    // The rows marked true are controls that lie close to a refused one, such as one trailing NUL
    // against two. The file count is overwritten with four bytes of 0x7f at offset 16, which
    // claims far more files than the body could hold.
    const Case cases[] = {
        {"unchanged", image([](ShelfImage&) {}), true},
        {"SHLF magic", body([](std::string& b) { b[3] = 'X'; })},
        {"SHLF version", image([](ShelfImage& s) { s.version = 3; })},
        {"file count beyond the body", body([](std::string& b) { std::memset(&b[16], 0x7f, 4); })},
        {"body one byte past the section", body([](std::string& b) { b += 'x'; })},
        {"body one byte short of the section", body([](std::string& b) { b.pop_back(); })},
        {"no files, empty blob, empty text", image(noFiles), true},
        {"no files, blob \"x\"", image([&](ShelfImage& s) { noFiles(s); s.path_blob = "x"; })},
        {"no files but a text", image([](ShelfImage& s) { s.file_starts.clear(); s.path_blob.clear(); })},
        {"one trailing NUL", image([](ShelfImage& s) { s.path_blob += '\0'; }), true},
        {"two trailing NULs", image([](ShelfImage& s) { s.path_blob += std::string(2, '\0'); })},
        {"a path missing", image([](ShelfImage& s) { s.path_blob[s.path_blob.find('\0')] = '_'; })},
        {"starts 0, 0", image([](ShelfImage& s) { s.file_starts[1] = 0; })},
        {"first start not 0", image([](ShelfImage& s) { s.file_starts[0] = 1; })},
        {"last file without a byte", image([](ShelfImage& s) { s.file_starts.back() = s.cdx.text_length - 1; })},
        {"CDX1 magic", section([](std::string& b) { b[0] = 'X'; })},
        {"CDX1 version", image([](ShelfImage& s) { s.cdx.version = 1; })},
        {"n = 0", image([](ShelfImage& s) { s.cdx.text_length = 0; })},
        {"first symbol start not 0", image([](ShelfImage& s) { s.cdx.symbol_starts[0] = 1; })},
        {"symbol start above n", image([](ShelfImage& s) { s.cdx.symbol_starts[256] = s.cdx.text_length + 1; })},
        {"symbol starts decreasing", image([](ShelfImage& s) { s.cdx.symbol_starts[200] = 1; })},
        {"code length 64", image([](ShelfImage& s) { s.cdx.code_lengths['z' + 1] = 64; })},
        {"six codes of length 1", image([](ShelfImage& s) {
             // The other lengths are cleared so that only six codes remain. Each weighs 2^62 where
             // a complete code sums to 2^63, and six of them wrap in 64 bits to exactly 2^63, so a
             // check of the final sum alone would accept them.
             s.cdx.code_lengths.fill(0);
             for (unsigned c = 0; c < 6; ++c) s.cdx.code_lengths[c] = 1;
         })},
        {"no nodes", image([](ShelfImage& s) { s.cdx.nodes.clear(); })},
        {"258 nodes", image([](ShelfImage& s) { s.cdx.nodes.resize(258, s.cdx.nodes.back()); })},
        {"child = m", image([](ShelfImage& s) { s.cdx.nodes[0].child0 = static_cast<int32_t>(s.cdx.nodes.size()); })},
        {"child -258", image([](ShelfImage& s) { s.cdx.nodes[0].child1 = -258; })},
        {"bitvector kind 2", image([](ShelfImage& s) { s.cdx.nodes[1].bits[0] = 2; })},
        {"root length not n", image([](ShelfImage& s) {
             // Only the stated length grows, to 88; the root's bits still number 87.
             s.cdx.text_length += 1;
         })},
        {"marks flag 2: no marks, samples follow", image([](ShelfImage& s) { s.cdx.marks_flag = 2; }), true},
        {"marks length not n", image([](ShelfImage& s) {
             BitString longer;
             // The loop includes text_length itself, giving 88 bits for 87 rows.
             for (uint64_t i = 0; i <= s.cdx.text_length; ++i) longer.push(false);
             s.cdx.marks = encodeBitvector(longer, BitvectorKind::Rrr);
         })},
        {"more samples than rows", image([](ShelfImage& s) { s.cdx.samples.resize(s.cdx.text_length + 1); })},
        {"a byte after the samples", section([](std::string& b) { b += 'x'; })},
        {"last sample cut short", section([](std::string& b) { b.pop_back(); })},
        // What a sound index needs beyond the bounds.
        {"leaf before the code's last bit", image([&](ShelfImage& s) { s.cdx.nodes[innerNode(s)].child0 = -1; })},
        {"cycle back to the root", image([&](ShelfImage& s) { s.cdx.nodes[innerNode(s)].child1 = 0; })},
        {"shared node", image([&](ShelfImage& s) {
             NodeImage& node = s.cdx.nodes[innerNode(s)];
             // Both children now name the same node, which a tree may reach only once.
             node.child1 = node.child0;
         })},
        {"node length disagrees with its parent", image([](ShelfImage& s) {
             for (size_t i = 2; i < s.cdx.nodes.size(); ++i) {
                 // Swapping two records of different length keeps each well formed in itself; only
                 // the comparison with the parent's bit counts can find the mismatch. If no such
                 // pair existed, the image would stay valid and the case would fail visibly.
                 if (recordLength(s.cdx.nodes[i].bits) != recordLength(s.cdx.nodes[1].bits)) {
                     std::swap(s.cdx.nodes[1].bits, s.cdx.nodes[i].bits);
                     return;
                 }
             }
         })},
        {"symbol starts disagree with the counts", image([](ShelfImage& s) {
             // Still non-decreasing: only the counts can tell.
             unsigned symbol = 1;
             while (s.cdx.symbol_starts[symbol] == s.cdx.symbol_starts[symbol - 1]) ++symbol;
             // The loop stopped at a start above the one before it, so taking one away cannot go
             // below that neighbour: after 4, a 6 becomes 5.
             s.cdx.symbol_starts[symbol] -= 1;
         })},
        {"a marked row without a sample", image([](ShelfImage& s) { s.cdx.samples.pop_back(); })},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict(c.file(baseImage())), c.valid ? "None" : "Corrupt") << c.name;
    }
}

TEST(ShelfFormat, LocateEndsOnShelvesWithoutReachableMarksOrWithBadSamples) {
    ShelfImage image = baseImage();
    BitString unmarked;
    // The vector has the right length and no set bit, and the samples are emptied to match, so the
    // shelf is well formed and loads.
    for (uint64_t i = 0; i < image.cdx.text_length; ++i) unmarked.push(false);
    image.cdx.marks = encodeBitvector(unmarked, BitvectorKind::Plain);
    image.cdx.samples.clear();
    Result<CodexShelf> shelf = parse(encodeShelf(image));
    ASSERT_TRUE(shelf.has_value());
    // No row is marked, so a walk that only waited for a mark would go round the rows without end;
    // it has to give up with Corrupt.
    EXPECT_EQ(locateRow(shelf->index, 5), fail(Error::Corrupt));
    // The attributions made in lanes end the same way.
    const auto attributedInLanes = [&](uint64_t row) {
        const ProvenancePhrase phrase{0, 1, 1, row};
        const size_t which = 0;
        return attributePhrases(*shelf, std::span(&phrase, 1), std::span(&which, 1), 2, UINT64_MAX).at(0);
    };
    EXPECT_EQ(attributedInLanes(5), fail(Error::Corrupt));

    image = baseImage();
    // Valid positions are 0 to 86, so 87 is the first one outside. The shelf is still expected to
    // load, which leaves the bad sample to be found when it is read.
    image.cdx.samples[0] = static_cast<uint32_t>(image.cdx.text_length);  // past the text
    shelf = parse(encodeShelf(image));
    ASSERT_TRUE(shelf.has_value());
    // The altered sample is the first, and samples follow the order of marked rows, so it belongs
    // to the first marked row.
    uint64_t first_marked = 0;
    while (!testBit(*shelf->index.marks, first_marked)) ++first_marked;
    EXPECT_EQ(locateRow(shelf->index, first_marked), fail(Error::Corrupt));
    // Rows also end at 86; this one is just past the last and must be refused, not read.
    EXPECT_EQ(locateRow(shelf->index, shelf->index.text_length), fail(Error::Corrupt));
    EXPECT_EQ(attributedInLanes(first_marked), fail(Error::Corrupt));
    EXPECT_EQ(attributedInLanes(shelf->index.text_length), fail(Error::Corrupt));
}

TEST(ShelfFormat, RandomDamageNeverBreaksTheReader) {
    // A light stand-in for the fuzz target that runs with every build: damaged
    // and re-signed shelves either load or are Corrupt, and whatever loads
    // answers queries without leaving its arrays (the sanitizers watch).
    std::mt19937_64 random(99);
    const std::string file = encodeShelf(baseImage());
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string damaged = file;
        for (int changes = 1 + random() % 3; changes > 0; --changes) {
            // The trailing signet is left out of the range because it is made anew afterwards,
            // which would undo any damage there.
            const size_t at = random() % (damaged.size() - kSignetLength);
            // One change in four writes a random byte and the others flip a single bit, which
            // keeps many values close to valid ones.
            damaged[at] = static_cast<char>(random() % 4 == 0 ? random() : damaged[at] ^ (1 << random() % 8));
        }
        const Result<CodexShelf> shelf = parse(test::resignShelf(damaged));
        if (!shelf) {
            // OutOfMemory counts as an orderly refusal here, unlike in holdsWithPendingSignets,
            // which takes only Corrupt.
            ASSERT_TRUE(shelf.error() == Error::Corrupt || shelf.error() == Error::OutOfMemory);
            continue;
        }
        ++loaded;
        const CodexIndex& index = shelf->index;
        for (std::string_view query : {"helper(42)", "main", "\n}\n"}) {
            RowInterval interval = fullInterval(index);
            // Bytes are fed from the last to the first, since each extension goes to the left, and
            // the loop stops once the interval is empty. k stays one above the byte read, so the
            // unsigned counter never passes below zero.
            for (size_t k = query.size(); k > 0 && !interval.empty(); --k) interval = extendLeft(index, interval, query[k - 1]);
            if (!interval.empty() && index.marks) {
                // The answers are not compared, as damage may have changed them; only a position
                // that was located is looked up.
                if (Result<uint64_t> position = locateRow(index, interval.lo)) fileOfPosition(*shelf, *position);
            }
        }
    }
    // Without a loaded shelf the queries above would never have run and the test would show
    // nothing about them.
    EXPECT_GT(loaded, 0);
}

// The count of changed files starts from the paths in the header before the
// file is parsed: whenever the file loads, they are the shelf's own paths,
// and a file cut inside the blob gives none.
TEST(ShelfFormat, PeekedPathsAreTheParsedOnes) {
    const std::string file = encodeShelf(baseImage());
    // A header that cannot be peeked and a blob that cannot be split both become nullopt, so one
    // comparison covers either failure.
    const auto peekedSplit = [](std::string_view bytes) -> std::optional<std::vector<std::string_view>> {
        const std::optional<PeekedShelfPaths> peeked = peekShelfPaths(bytes);
        if (!peeked) return std::nullopt;
        Result<std::vector<std::string_view>> split = splitPathBlob(peeked->blob, peeked->count);
        if (!split) return std::nullopt;
        return *split;
    };
    EXPECT_EQ(peekedSplit(file), (std::vector<std::string_view>{"src/main.c", "docs/notes.md", "z"}));
    uint64_t blob_length = 0;
    std::memcpy(&blob_length, file.data() + 20 + 3 * 8, 8);
    // The header takes 20 bytes, three starts of 8 bytes and the blob's length of 8, so the blob
    // begins at 52. It holds 10 + 13 + 1 path bytes and two separators, 26 in all, and ends at 78.
    const size_t blob_end = 20 + 3 * 8 + 8 + blob_length;
    for (size_t cut = 0; cut < blob_end; ++cut) EXPECT_EQ(peekShelfPaths(file.substr(0, cut)), std::nullopt) << cut;
    // The bytes up to the blob's end are enough, without the section or a signet.
    EXPECT_NE(peekShelfPaths(file.substr(0, blob_end)), std::nullopt);

    std::mt19937_64 random(113);
    int loaded = 0;
    for (int round = 0; round < 1500; ++round) {
        std::string damaged = file;
        // Damage stays within the header and the paths, the only bytes peeking reads.
        const size_t at = random() % blob_end;
        damaged[at] = static_cast<char>(random() % 4 == 0 ? random() : damaged[at] ^ (1 << random() % 8));
        const std::string signed_again = test::resignShelf(damaged);
        const Result<CodexShelf> shelf = parse(signed_again);
        // Nothing is asked of peeking when the parse fails; the two must agree only on a file that
        // loads.
        if (!shelf) continue;
        ++loaded;
        EXPECT_EQ(peekedSplit(signed_again), shelf->paths) << "byte " << at;
    }
    EXPECT_GT(loaded, 0);
}

TEST(ShelfFormat, SplitPathBlob) {
    using Paths = std::vector<std::string_view>;
    struct Case {
        std::string blob;
        uint32_t count;
        std::optional<Paths> paths;
    };
    using namespace std::string_literals;
    // The s suffix keeps the NUL bytes inside the literals, where a plain C string would end at
    // the first. One NUL separates two paths and a single extra one may follow the last, so "a\0"
    // with count 2 is "a" and an empty path, while "a\0b\0" has its last NUL to spare.
    const Case cases[] = {
        {"", 0, Paths{}},
        {"x", 0, std::nullopt},
        {"a\0b"s, 2, Paths{"a", "b"}},
        {"a\0b\0"s, 2, Paths{"a", "b"}},
        {"a\0b\0\0"s, 2, std::nullopt},
        {"a\0b\0c"s, 2, std::nullopt},
        {"a"s, 2, std::nullopt},
        {"a\0"s, 2, Paths{"a", ""}},
        {"\0\0"s, 2, Paths{"", ""}},
        {"", 1, Paths{""}},
    };
    for (const Case& c : cases) {
        const Result<std::vector<std::string_view>> paths = splitPathBlob(c.blob, c.count);
        if (c.paths) {
            EXPECT_EQ(paths, *c.paths) << c.blob.size() << " " << c.count;
        } else {
            EXPECT_EQ(paths, fail(Error::Corrupt)) << c.blob.size() << " " << c.count;
        }
    }
}

}  // namespace
}  // namespace prask

/*
 * Turns a list of files into an index and lays it out as signed bytes. The joined text gives a
 * suffix array, from which come the BWT column, its symbol counts and the marked samples. The
 * counts give Huffman code lengths, and the canonical codes made from them shape the wavelet tree.
 * The encoders only write an image's fields in order, so a field changed in the image reaches the
 * bytes as it stands. The section is signed before the body takes it in and the whole file last,
 * because the outer signet also covers the inner one.
 */
#include "support/codex_shelf_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <queue>
#include <stdexcept>
#include <utility>

#include "provenance/codex_index.h"
#include "provenance/rrr_tables.h"
#include "provenance/signet.h"

namespace prask::test {
namespace {

// Copies the value's bytes as they lie in memory, so integers take the host's byte order. Callers
// spell out T to fix the width of the field whatever the type of the argument.
template <typename T>
void put(std::string& out, T value) {
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

template <typename T>
std::optional<T> peek(std::string_view bytes, uint64_t at) {
    // Testing the offset first keeps the subtraction from wrapping; at + sizeof(T) could overflow
    // for an offset computed from file contents.
    if (at > bytes.size() || bytes.size() - at < sizeof(T)) return std::nullopt;
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof(T));
    return value;
}

// Lowest bit first: value 6 in width 3 pushes 0, 1, 1.
void appendBits(BitString& out, uint64_t value, unsigned width) {
    for (unsigned i = 0; i < width; ++i) out.push((value >> i) & 1);
}

// The words of a stream plus the one spare word every stream carries.
void putStream(std::string& out, const BitString& stream) {
    // A length of 64 gives 2 words, 65 gives 3, and an empty stream still gives the spare one.
    const uint64_t count = (stream.length + 63) / 64 + 1;
    put<uint64_t>(out, count);
    for (uint64_t w = 0; w < count; ++w) put<uint64_t>(out, w < stream.words.size() ? stream.words[w] : 0);
}

// Bytes move up by one to leave 0 for the end marker, so 'A' (65) becomes 66. The cast to uint8_t
// keeps bytes above 0x7F from turning negative.
uint16_t symbolAt(std::string_view text, size_t i) {
    return i < text.size() ? static_cast<uint16_t>(static_cast<uint8_t>(text[i]) + 1) : 0;
}

// Huffman code lengths of the present symbols; a lone symbol gets length 1.
std::array<uint8_t, kCodexSymbols> huffmanLengths(const std::array<uint64_t, kCodexSymbols>& counts) {
    std::array<uint8_t, kCodexSymbols> lengths{};
    using Item = std::pair<uint64_t, uint32_t>;  // weight, node id (ties broken by id)
    // With std::greater the lightest item is on top. The id in the pair makes the order total, so
    // equal counts yield the same lengths on each run.
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    // The first kCodexSymbols entries are the leaves; merged nodes are appended after them. -1
    // means no parent.
    std::vector<int32_t> parent(kCodexSymbols, -1);
    for (unsigned s = 0; s < kCodexSymbols; ++s) {
        if (counts[s] > 0) queue.emplace(counts[s], s);
    }
    // Without this case the lone symbol would be a root of depth 0, and its length 0 would look
    // like that of an absent symbol.
    if (queue.size() == 1) {
        lengths[queue.top().second] = 1;
        return lengths;
    }
    // Counts 1, 1 and 2: the two ones merge into a node of weight 2, which then merges with the
    // third symbol, giving lengths 2, 2 and 1.
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        const auto id = static_cast<uint32_t>(parent.size());
        parent.push_back(-1);
        parent[a.second] = static_cast<int32_t>(id);
        parent[b.second] = static_cast<int32_t>(id);
        queue.emplace(a.first + b.first, id);
    }
    for (unsigned s = 0; s < kCodexSymbols; ++s) {
        if (counts[s] == 0) continue;
        unsigned depth = 0;
        // A parent has a higher id than its children, so the climb ends at the root after one step
        // per code bit.
        for (int32_t at = parent[s]; at >= 0; at = parent[static_cast<size_t>(at)]) ++depth;
        if (depth > kMaxCodeLength) throw std::length_error("Huffman code longer than 63 bits");
        lengths[s] = static_cast<uint8_t>(depth);
    }
    return lengths;
}

BitvectorKind kindOf(ShelfBits bits, size_t node) {
    if (bits == ShelfBits::Plain) return BitvectorKind::Plain;
    if (bits == ShelfBits::Rrr) return BitvectorKind::Rrr;
    return node % 2 == 1 ? BitvectorKind::Rrr : BitvectorKind::Plain;
}

// Builds the wavelet tree in preorder (the root is node 0): each node holds
// one code bit of every row whose symbol's code passes through it.
class TreeBuilder {
public:
    TreeBuilder(const CanonicalCodes& codes, ShelfBits bits) : codes_(codes), bits_(bits) {}

    // Takes the symbols, in row order, whose codes begin with the depth bits held in prefix, and
    // returns the index of the node made for them.
    int32_t build(unsigned depth, uint64_t prefix, const std::vector<uint16_t>& rows) {
        // The slot is taken before the recursion, which is what makes the numbering preorder. Only
        // the index is kept, since deeper calls grow nodes_ and may move its elements.
        const size_t index = nodes_.size();
        nodes_.emplace_back();
        BitString bits;
        std::vector<uint16_t> side[2];
        for (uint16_t symbol : rows) {
            // Codes are read from their top bit: code 101 of length 3 yields 1 at depth 0 (shift
            // 2) and 0 at depth 1 (shift 1).
            const bool bit = (codes_.codes[symbol] >> (codes_.code_lengths[symbol] - 1 - depth)) & 1;
            bits.push(bit);
            // Appending keeps the relative order of the rows, which rank steps down a wavelet tree
            // depend on.
            side[bit].push_back(symbol);
        }
        std::optional<int32_t> child[2];
        for (unsigned bit = 0; bit < 2; ++bit) {
            const uint64_t child_prefix = prefix << 1 | bit;
            // A code of exactly depth + 1 bits ends on this edge. Codes are prefix-free, so
            // finding one rules out longer codes here and the second search is skipped.
            for (unsigned s = 0; s < kCodexSymbols && !child[bit]; ++s) {
                const unsigned length = codes_.code_lengths[s];
                if (length == depth + 1 && codes_.codes[s] == child_prefix) child[bit] = leafOfSymbol(s);
            }
            for (unsigned s = 0; s < kCodexSymbols && !child[bit]; ++s) {
                const unsigned length = codes_.code_lengths[s];
                // The first longer code under this prefix is enough to build the subtree. At depth
                // 0, code 110 shifted right by 2 gives 1 and so belongs to child 1.
                if (length > depth + 1 && codes_.codes[s] >> (length - depth - 1) == child_prefix) {
                    child[bit] = build(depth + 1, child_prefix, side[bit]);
                }
            }
        }
        // Only a lone symbol leaves an edge unused; point it at the same leaf.
        NodeImage& node = nodes_[index];
        node.child0 = child[0].value_or(child[1].value_or(0));
        node.child1 = child[1].value_or(node.child0);
        node.bits = encodeBitvector(bits, kindOf(bits_, index));
        return static_cast<int32_t>(index);
    }

    std::vector<NodeImage> take() { return std::move(nodes_); }

private:
    // Held by reference, so the codes must outlive the builder.
    const CanonicalCodes& codes_;
    ShelfBits bits_;
    std::vector<NodeImage> nodes_;
};

// start counts from the beginning of the file; length includes the section's own signet.
struct SectionPlace {
    size_t start;
    size_t length;
};

// The CDX1 section of a signed shelf file, as its SHLF fields place it.
std::optional<SectionPlace> locateSection(std::string_view file) {
    if (file.size() < kSignetLength) return std::nullopt;
    // Leaving out the closing signet keeps its bytes from being read as fields.
    const std::string_view body = file.substr(0, file.size() - kSignetLength);
    // The file count follows 4 bytes of tag, 4 of version and 8 of build time. With 2 files the
    // path length is then at 20 + 16 = 36.
    const std::optional<uint32_t> count = peek<uint32_t>(body, 16);
    if (!count) return std::nullopt;
    const uint64_t blob_at = 20 + 8 * uint64_t{*count};
    const std::optional<uint64_t> blob_length = peek<uint64_t>(body, blob_at);
    // Bounding the length here keeps the sum below from overflowing; whether the sum is still
    // inside the body is left to peek.
    if (!blob_length || *blob_length > body.size()) return std::nullopt;
    const uint64_t section_at = blob_at + 8 + *blob_length;
    const std::optional<uint64_t> section_length = peek<uint64_t>(body, section_at);
    if (!section_length) return std::nullopt;
    const uint64_t start = section_at + 8;
    // The read at section_at succeeded, so start is at most body.size() and the subtraction cannot
    // wrap.
    if (*section_length < kSignetLength || *section_length > body.size() - start) return std::nullopt;
    return SectionPlace{static_cast<size_t>(start), static_cast<size_t>(*section_length)};
}

// Overwrites the last kSignetLength bytes of the range with the signet of those before them, so
// the size stays the same. The range must be at least that long, or covered wraps.
void signInPlace(std::string& bytes, size_t start, size_t length) {
    const size_t covered = length - kSignetLength;
    const Signet signet = computeSignet(std::string_view(bytes).substr(start, covered), SignetKind::Shelf);
    std::memcpy(bytes.data() + start + covered, signet.data(), signet.size());
}

}  // namespace

void BitString::push(bool bit) {
    // A multiple of 64 means the last word is full or there is none yet. New words start at zero,
    // so a 0 bit only advances the length.
    if (length % 64 == 0) words.push_back(0);
    if (bit) words.back() |= uint64_t{1} << (length % 64);
    ++length;
}

// For "aba" the first sort gives 3, 0, 2, 1 with the two a's still tied; the round with k = 1
// settles them and gives 3, 2, 0, 1.
std::vector<uint32_t> buildSuffixArray(std::string_view text) {
    // Prefix doubling with stable counting sorts. Before each round, sa is
    // sorted by the first k symbols of each suffix and rank[i] numbers those
    // k-symbol classes; the round sorts by (rank[i], rank[i + k]). The end
    // marker is unique, so suffixes that run out of symbols never tie.
    const size_t n = text.size() + 1;
    std::vector<uint32_t> sa(n), rank(n), next(n), order(n);
    std::vector<uint32_t> counts(std::max<size_t>(n, kCodexSymbols) + 1);
    // Tallying one place higher makes counts[c], after the running sums, the first free slot of
    // class c. Ties keep the sequence they have in order, so that sequence acts as the second key.
    // Every rank must be below classes.
    auto sortByRank = [&](uint32_t classes) {
        std::fill(counts.begin(), counts.begin() + classes + 1, 0);
        for (uint32_t i : order) ++counts[rank[i] + 1];
        for (uint32_t c = 1; c <= classes; ++c) counts[c] += counts[c - 1];
        for (uint32_t i : order) sa[counts[rank[i]]++] = i;
    };
    for (size_t i = 0; i < n; ++i) {
        rank[i] = symbolAt(text, i);
        order[i] = static_cast<uint32_t>(i);
    }
    sortByRank(kCodexSymbols);
    // Empty text has only the marker row, which is sorted already.
    for (size_t k = 1; n > 1; k <<= 1) {
        // By the second key: suffixes without a second half first.
        size_t at = 0;
        for (size_t i = n - std::min(n, k); i < n; ++i) order[at++] = static_cast<uint32_t>(i);
        for (size_t i = 0; i < n; ++i) {
            // sa is sorted by the first k symbols, so stepping back k from each entry lists
            // suffixes by their second half.
            if (sa[i] >= k) order[at++] = static_cast<uint32_t>(sa[i] - k);
        }
        // In the first round the ranks are still raw symbols, later they are class numbers below
        // n; the larger bound covers both.
        sortByRank(static_cast<uint32_t>(std::max<size_t>(n, kCodexSymbols)));
        auto second = [&](uint32_t i) -> int64_t { return i + k < n ? int64_t{rank[i + k]} : -1; };
        next[sa[0]] = 0;
        for (size_t i = 1; i < n; ++i) {
            const bool same = rank[sa[i]] == rank[sa[i - 1]] && second(sa[i]) == second(sa[i - 1]);
            next[sa[i]] = next[sa[i - 1]] + (same ? 0 : 1);
        }
        std::swap(rank, next);
        // A highest rank of n - 1 means no two suffixes share a class.
        if (rank[sa[n - 1]] + 1 == n) break;
    }
    return sa;
}

std::string encodeBitvector(const BitString& bits, BitvectorKind kind) {
    std::string out;
    put<uint8_t>(out, static_cast<uint8_t>(kind));
    put<uint64_t>(out, bits.length);
    if (kind == BitvectorKind::Plain) {
        // An empty vector still carries two words.
        BitString padded = bits;
        // One bit of length makes putStream write a data word besides the spare. The record's own
        // length field, already written above, stays 0.
        if (padded.length == 0) padded.length = 1;
        putStream(out, padded);
        return out;
    }
    BitString classes, offsets;
    const uint64_t blocks = rrrBlockCount(bits.length);
    for (uint64_t k = 0; k < blocks; ++k) {
        unsigned ones = 0;
        for (unsigned p = 0; p < kRrrBlockBits; ++p) {
            const uint64_t i = k * kRrrBlockBits + p;
            // Positions past the end count as 0 bits, which fills up the last block.
            ones += i < bits.length && bits.get(i);
        }
        // The offset of a block is the sum of C(62 - p, d_p) over its 1 bits,
        // d_p counting the 1 bits from position p on.
        uint64_t offset = 0;
        unsigned left = ones;
        for (unsigned p = 0; p < kRrrBlockBits; ++p) {
            const uint64_t i = k * kRrrBlockBits + p;
            // With bits 0 and 2 set, the sum is C(62, 2) + C(60, 1) = 1891 + 60 = 1951.
            if (i < bits.length && bits.get(i)) offset += kRrrTables.binomial[kRrrBlockBits - 1 - p][left--];
        }
        appendBits(classes, ones, kRrrClassBits);
        // The width follows from the class, so a reader can find an offset by adding up the widths
        // of the blocks before it.
        appendBits(offsets, offset, kRrrTables.width[ones]);
    }
    putStream(out, classes);
    putStream(out, offsets);
    return out;
}

ShelfImage buildShelfImage(std::span<const ShelfFile> files, const ShelfOptions& options) {
    // The rate is a divisor only when rows are marked, so 0 passes without marks.
    if (options.marks && options.sample_rate == 0) throw std::invalid_argument("sample rate 0");
    ShelfImage image;
    image.build_time_ns = options.build_time_ns;
    bool first = true;
    for (const ShelfFile& file : files) {
        // Skipping before the separator is added keeps path_blob and file_starts in step.
        if (file.bytes.empty()) continue;
        if (!first) image.path_blob.push_back('\0');
        first = false;
        image.path_blob += file.path;
        // Files are joined with nothing between them: sizes 3 and 5 start at 0 and 3.
        image.file_starts.push_back(image.text.size());
        image.text += file.bytes;
    }
    const std::string_view text = image.text;
    const std::vector<uint32_t> sa = buildSuffixArray(text);
    const size_t n = sa.size();

    CdxImage& cdx = image.cdx;
    cdx.text_length = n;
    std::vector<uint16_t> bwt(n);
    std::array<uint64_t, kCodexSymbols> counts{};
    for (size_t row = 0; row < n; ++row) {
        // The symbol before the suffix; the suffix at position 0 is preceded by the end marker.
        bwt[row] = sa[row] == 0 ? 0 : symbolAt(text, sa[row] - 1);
        ++counts[bwt[row]];
    }
    uint64_t start = 0;
    for (unsigned s = 0; s < kCodexSymbols; ++s) {
        // The number of rows with a smaller symbol, which is the first row whose suffix begins
        // with s.
        cdx.symbol_starts[s] = start;
        start += counts[s];
    }
    cdx.code_lengths = huffmanLengths(counts);
    const Result<CanonicalCodes> codes = buildCanonicalCodes(cdx.code_lengths);
    if (!codes) throw std::logic_error("writer built an invalid code");
    TreeBuilder tree(*codes, options.bits);
    tree.build(0, 0, bwt);
    cdx.nodes = tree.take();

    if (options.marks) {
        cdx.parameter = options.sample_rate;
        cdx.marks_flag = 1;
        BitString marks;
        for (size_t row = 0; row < n; ++row) {
            // Position 0 is a multiple of any rate, so a walk back through the text meets a marked
            // row before it runs past the start.
            const bool marked = sa[row] % options.sample_rate == 0;
            marks.push(marked);
            // Samples follow row order, so a marked row's sample sits at the number of marked rows
            // before it.
            if (marked) cdx.samples.push_back(sa[row]);
        }
        cdx.marks = encodeBitvector(marks, options.bits == ShelfBits::Plain ? BitvectorKind::Plain : BitvectorKind::Rrr);
    }
    return image;
}

std::string encodeCdxSection(const CdxImage& cdx) {
    std::string body = "CDX1";
    put<uint32_t>(body, cdx.version);
    put<uint64_t>(body, cdx.text_length);
    put<uint32_t>(body, cdx.parameter);
    for (uint64_t start : cdx.symbol_starts) put<uint64_t>(body, start);
    body.append(reinterpret_cast<const char*>(cdx.code_lengths.data()), cdx.code_lengths.size());
    put<uint32_t>(body, static_cast<uint32_t>(cdx.nodes.size()));
    for (const NodeImage& node : cdx.nodes) {
        put<int32_t>(body, node.child0);
        put<int32_t>(body, node.child1);
        // No size is written before the record, because its own length and word counts tell where
        // it ends.
        body += node.bits;
    }
    put<uint8_t>(body, cdx.marks_flag);
    if (cdx.marks_flag == 1) body += cdx.marks;
    put<uint64_t>(body, cdx.samples.size());
    for (uint32_t sample : cdx.samples) put<uint32_t>(body, sample);
    return appendSignet(std::move(body));
}

std::string encodeShelfBody(const ShelfImage& image) { return encodeShelfBody(image, encodeCdxSection(image.cdx)); }

// locateSection computes its offsets from this field order, so the two must change together.
std::string encodeShelfBody(const ShelfImage& image, std::string_view section) {
    std::string body = "SHLF";
    put<uint32_t>(body, image.version);
    put<int64_t>(body, image.build_time_ns);
    put<uint32_t>(body, static_cast<uint32_t>(image.file_starts.size()));
    for (uint64_t start : image.file_starts) put<uint64_t>(body, start);
    put<uint64_t>(body, image.path_blob.size());
    body += image.path_blob;
    put<uint64_t>(body, section.size());
    body += section;
    return body;
}

std::string encodeShelf(const ShelfImage& image) { return appendSignet(encodeShelfBody(image)); }

std::string appendSignet(std::string bytes) {
    const Signet signet = computeSignet(bytes, SignetKind::Shelf);
    bytes.append(reinterpret_cast<const char*>(signet.data()), signet.size());
    return bytes;
}

std::optional<size_t> cdxSectionOffset(std::string_view file) {
    const std::optional<SectionPlace> place = locateSection(file);
    if (!place) return std::nullopt;
    return place->start;
}

std::string resignShelf(std::string file) {
    // Too short to hold a signet, so the file comes back unchanged.
    if (file.size() < kSignetLength) return file;
    // The inner signet must be renewed first, since the whole-file signet is computed over it.
    if (const std::optional<SectionPlace> place = locateSection(file)) signInPlace(file, place->start, place->length);
    signInPlace(file, 0, file.size());
    return file;
}

std::string writeShelf(std::span<const ShelfFile> files, const ShelfOptions& options) {
    return encodeShelf(buildShelfImage(files, options));
}

}  // namespace prask::test

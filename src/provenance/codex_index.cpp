#include "provenance/codex_index.h"

#include <algorithm>
#include <cstddef>

#include "common/processor_count.h"
#include "provenance/byte_cursor.h"
#include "system/parallel_tasks.h"

namespace prask {
namespace {

constexpr std::string_view kCdxMagic = "CDX1";
constexpr uint32_t kCdxVersion = 2;
constexpr size_t kCdxMinimumSection = 40;
constexpr uint32_t kMaxNodes = 257;
// Below this many bits in all, the directories are built faster than
// threads start. (A length is counted up to 2^40 only, so the sum of a
// damaged index's lengths cannot wrap.)
constexpr uint64_t kParallelDirectoryBits = uint64_t{1} << 24;
constexpr uint64_t kMaxParallelBits = uint64_t{1} << 40;

bool validChild(int32_t child, uint32_t node_count) {
    return (child >= 0 && static_cast<uint32_t>(child) < node_count) || (child < 0 && child >= leafOfSymbol(kCodexSymbols - 1));
}

int32_t childOf(const WaveletNode& node, bool bit) { return bit ? node.child1 : node.child0; }

// Walks every code through the tree and checks the row counts on each edge.
// Each walk is at most 63 steps long, so a cyclic or shared structure is
// found without ever following it round.
Error validateWaveletTree(const CodexIndex& index) {
    struct Reach {
        int depth = -1;       // -1: no code reaches the node
        uint64_t prefix = 0;  // the code bits above the node
        uint8_t used = 0;     // bit e: some code leaves the node by edge e
    };
    std::vector<Reach> reach(index.nodes.size());
    reach[0].depth = 0;
    for (unsigned s = 0; s < kCodexSymbols; ++s) {
        const unsigned length = index.code_lengths[s];
        if (length == 0) continue;
        const uint64_t code = index.codes[s];
        uint32_t node = 0;
        for (unsigned t = length; t-- > 0;) {
            const bool bit = (code >> t) & 1;
            reach[node].used |= static_cast<uint8_t>(1u << bit);
            const int32_t child = childOf(index.nodes[node], bit);
            if (t == 0) {
                if (child != leafOfSymbol(s)) return Error::Corrupt;
                break;
            }
            if (child < 0) return Error::Corrupt;  // a leaf before the code's last bit
            Reach& next = reach[static_cast<uint32_t>(child)];
            const int depth = static_cast<int>(length - t);
            const uint64_t prefix = code >> t;
            if (next.depth == -1) {
                next.depth = depth;
                next.prefix = prefix;
            } else if (next.depth != depth || next.prefix != prefix) {
                return Error::Corrupt;  // shared node or a cycle
            }
            node = static_cast<uint32_t>(child);
        }
    }

    // Rows reaching each leaf, from the bit counts of the edges into it.
    std::array<uint64_t, kCodexSymbols> counts{};
    for (size_t i = 0; i < index.nodes.size(); ++i) {
        if (reach[i].depth < 0) continue;  // unreachable: never walked by a query
        const Bitvector& bits = index.nodes[i].bits;
        const uint64_t ones = rankOnes(bits, bits.bit_length);
        for (unsigned edge = 0; edge < 2; ++edge) {
            const uint64_t rows = edge ? ones : bits.bit_length - ones;
            const int32_t child = childOf(index.nodes[i], edge);
            if (!(reach[i].used & (1u << edge))) {
                if (rows != 0) return Error::Corrupt;  // rows would leave by an edge no code has
            } else if (child >= 0) {
                if (index.nodes[static_cast<uint32_t>(child)].bits.bit_length != rows) return Error::Corrupt;
            } else {
                counts[static_cast<unsigned>(-1 - child)] = rows;
            }
        }
    }
    // With the starts equal to the running counts, stepLF maps rows onto
    // rows one to one and never past n.
    for (unsigned s = 0; s < kCodexSymbols; ++s) {
        const uint64_t next = s + 1 < kCodexSymbols ? index.symbol_starts[s + 1] : index.text_length;
        if (next - index.symbol_starts[s] != counts[s]) return Error::Corrupt;
    }
    return Error::None;
}

Result<CodexIndex> loadCdxBody(std::string_view body) {
    ByteCursor cursor(body);
    cursor.take(kCdxMagic.size());

    CodexIndex index;
    const std::optional<uint32_t> version = cursor.read<uint32_t>();
    if (!version || *version != kCdxVersion) return fail(Error::Corrupt);
    const std::optional<uint64_t> n = cursor.read<uint64_t>();
    if (!n || *n == 0) return fail(Error::Corrupt);
    index.text_length = *n;
    const std::optional<uint32_t> parameter = cursor.read<uint32_t>();
    if (!parameter) return fail(Error::Corrupt);
    index.parameter = *parameter;

    for (unsigned s = 0; s < kCodexSymbols; ++s) {
        const std::optional<uint64_t> start = cursor.read<uint64_t>();
        if (!start || *start > *n || (s > 0 && *start < index.symbol_starts[s - 1])) return fail(Error::Corrupt);
        index.symbol_starts[s] = *start;
    }
    if (index.symbol_starts[0] != 0) return fail(Error::Corrupt);

    const std::optional<std::string_view> lengths = cursor.take(kCodexSymbols);
    if (!lengths) return fail(Error::Corrupt);
    std::array<uint8_t, kCodexSymbols> code_lengths;
    std::memcpy(code_lengths.data(), lengths->data(), kCodexSymbols);
    Result<CanonicalCodes> codes = buildCanonicalCodes(code_lengths);
    if (!codes) return fail(codes.error());
    index.code_lengths = codes->code_lengths;
    index.codes = codes->codes;

    const std::optional<uint32_t> node_count = cursor.read<uint32_t>();
    if (!node_count || *node_count == 0 || *node_count > kMaxNodes) return fail(Error::Corrupt);
    index.nodes.reserve(*node_count);
    for (uint32_t i = 0; i < *node_count; ++i) {
        WaveletNode node;
        const std::optional<int32_t> child0 = cursor.read<int32_t>();
        const std::optional<int32_t> child1 = cursor.read<int32_t>();
        if (!child0 || !child1 || !validChild(*child0, *node_count) || !validChild(*child1, *node_count)) {
            return fail(Error::Corrupt);
        }
        node.child0 = *child0;
        node.child1 = *child1;
        Result<Bitvector> bits = readBitvectorRecord(cursor);
        if (!bits) return fail(bits.error());
        node.bits = std::move(*bits);
        index.nodes.push_back(std::move(node));
    }
    if (index.nodes[0].bits.bit_length != *n) return fail(Error::Corrupt);

    const std::optional<uint8_t> marks_flag = cursor.read<uint8_t>();
    if (!marks_flag) return fail(Error::Corrupt);
    // Only 1 announces marks; any other value means none.
    if (*marks_flag == 1) {
        Result<Bitvector> marks = readBitvectorRecord(cursor);
        if (!marks) return fail(marks.error());
        if (marks->bit_length != *n) return fail(Error::Corrupt);
        index.marks = std::move(*marks);
    }
    const std::optional<uint64_t> sample_count = cursor.read<uint64_t>();
    if (!sample_count || *sample_count > *n) return fail(Error::Corrupt);
    const std::optional<UnalignedArray<uint32_t>> samples = cursor.takeArray<uint32_t>(*sample_count);
    if (!samples || cursor.remaining() != 0) return fail(Error::Corrupt);
    index.samples = *samples;

    // The directories, one bitvector per task: most of the loading time of a
    // large index, and the bitvectors do not depend on each other.
    std::vector<Bitvector*> vectors;
    for (WaveletNode& node : index.nodes) vectors.push_back(&node.bits);
    if (index.marks) vectors.push_back(&*index.marks);
    // Longest first, so that no long one starts last.
    std::stable_sort(vectors.begin(), vectors.end(),
                     [](const Bitvector* a, const Bitvector* b) { return a->bit_length > b->bit_length; });
    uint64_t bits = 0;
    uint64_t directory_bytes = 0;
    for (const Bitvector* vector : vectors) {
        bits += std::min<uint64_t>(vector->bit_length, kMaxParallelBits);
        // Bounded by the section's bytes, which the streams come from.
        directory_bytes += directoryBytes(*vector);
    }
    // One block on huge pages serves every directory: fresh memory costs a
    // fault per page, and a small page per 4 KiB of directory would be most
    // of the load.
    index.directory_memory = std::make_unique<std::pmr::monotonic_buffer_resource>(
        directory_bytes + alignof(std::max_align_t), hugePageMemory());
    for (Bitvector* vector : vectors) prepareDirectories(*vector, index.directory_memory.get());
    const size_t workers = bits < kParallelDirectoryBits ? 1 : processorCount(8);
    std::vector<Error> errors(vectors.size(), Error::None);
    runParallelTasks(vectors.size(), workers, [&](size_t i) { errors[i] = buildDirectories(*vectors[i]); });
    for (Error error : errors) {
        if (error != Error::None) return fail(error);
    }

    if (Error error = validateWaveletTree(index); error != Error::None) return fail(error);
    // locateRow indexes the samples by the rank of a marked row.
    if (index.marks && rankOnes(*index.marks, *n) > index.samples.size()) return fail(Error::Corrupt);
    return index;
}

}  // namespace

Result<CodexIndex> loadCodexIndex(std::string_view section, SignetPolicy policy, PendingSignets* pending) {
    if (section.size() < kCdxMinimumSection || !section.starts_with(kCdxMagic)) return fail(Error::Corrupt);
    // The body is parsed while its signet is computed; a signet that differs
    // makes the section corrupt whatever the parse found.
    std::unique_ptr<ConcurrentSignetCheck> signet;
    try {
        signet = std::make_unique<ConcurrentSignetCheck>(section, SignetKind::Shelf, policy);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
    Result<CodexIndex> index = [&]() -> Result<CodexIndex> {
        try {
            return loadCdxBody(section.substr(0, section.size() - kSignetLength));
        } catch (const std::bad_alloc&) {
            return fail(Error::OutOfMemory);
        }
    }();
    if (index && pending != nullptr) {
        pending->add(std::move(signet));
        return index;
    }
    if (!signet->wait()) return fail(Error::Corrupt);
    return index;
}

uint64_t rankSymbol(const CodexIndex& index, unsigned symbol, uint64_t i) {
    const unsigned length = index.code_lengths[symbol];
    if (length == 0) return 0;
    const uint64_t code = index.codes[symbol];
    const WaveletNode* node = &index.nodes[0];
    for (unsigned t = length; t-- > 0;) {
        const bool bit = (code >> t) & 1;
        const uint64_t ones = rankOnes(node->bits, i);
        i = bit ? ones : i - ones;
        if (t > 0) node = &index.nodes[static_cast<uint32_t>(childOf(*node, bit))];
    }
    return i;
}

RowInterval symbolRows(const CodexIndex& index, unsigned symbol) {
    const uint64_t end = symbol + 1 < kCodexSymbols ? index.symbol_starts[symbol + 1] : index.text_length;
    return {index.symbol_starts[symbol], end};
}

RowInterval extendLeft(const CodexIndex& index, RowInterval interval, uint8_t byte) {
    // Both ends walk down together (rankSymbol of each); the ends of a narrow
    // interval share their blocks.
    LeftWalk walk = startLeftWalk(index, interval, byte);
    while (walk.node) stepLeftWalk(index, walk, rankOnesPair(walk.node->bits, walk.lo, walk.hi));
    return walk.rows;
}

uint64_t stepLF(const CodexIndex& index, uint64_t row) {
    const WaveletNode* node = &index.nodes[0];
    for (;;) {
        const auto [bit, ones] = testBitAndRank(node->bits, row);
        row = bit ? ones : row - ones;
        const int32_t child = childOf(*node, bit);
        if (child < 0) return index.symbol_starts[static_cast<unsigned>(-1 - child)] + row;
        node = &index.nodes[static_cast<uint32_t>(child)];
    }
}

Result<std::optional<uint64_t>> locateRowWithin(const CodexIndex& index, uint64_t row, uint64_t& allowance) {
    if (!index.marks || row >= index.text_length) return fail(Error::Corrupt);
    uint64_t steps = 0;
    BitAndRank mark = testBitAndRank(*index.marks, row);
    while (!mark.bit) {
        if (steps == index.text_length) return fail(Error::Corrupt);
        if (allowance == 0) return std::optional<uint64_t>();
        row = stepLF(index, row);
        ++steps;
        --allowance;
        mark = testBitAndRank(*index.marks, row);
    }
    const uint64_t position = index.samples[mark.ones_before] + steps;
    if (position >= index.text_length) return fail(Error::Corrupt);
    return std::optional<uint64_t>(position);
}

Result<uint64_t> locateRow(const CodexIndex& index, uint64_t row) {
    uint64_t unbounded = UINT64_MAX;
    const Result<std::optional<uint64_t>> position = locateRowWithin(index, row, unbounded);
    if (!position) return fail(position.error());
    return **position;
}

RowInterval rowsOf(const CodexIndex& index, std::string_view pattern) {
    RowInterval rows = fullInterval(index);
    for (size_t k = pattern.size(); k > 0 && !rows.empty(); --k) rows = extendLeft(index, rows, static_cast<uint8_t>(pattern[k - 1]));
    return rows;
}

}  // namespace prask

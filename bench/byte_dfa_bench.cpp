// Throughput of the byte-DFA runners on a 1 GiB in-memory buffer of text-like
// lines in which no DFA matches, one DFA per runner path, beside glibc's
// memchr for an absent byte and beside the cost model's assumed nanoseconds
// per byte for that path.
//
// Run: cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DPRASK_BENCH=ON -DPRASK_TESTS=OFF
//      cmake --build build/bench && build/bench/bench/byte_dfa_bench
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/cost/cost_model.h"
#include "pattern/forms/byte_classes.h"
#include "pattern/dfa/dense_dfa_finish.h"
#include "pattern/dfa/shuffle_dfa_table.h"
#include "pattern/dfa/shuffle_table.h"
#include "common/byte_tables.h"
#include "search/dense_dfa_scan.h"
#include "search/shuffle_dfa.h"

namespace {

using namespace prask;

// Must stay a multiple of 4, because the fill below writes four bytes a step with no bounds check
// at the end.
constexpr size_t kBufferSize = size_t{1} << 30;

// Common bytes only: the dense DFA cannot skip, and the shuffle DFA stays
// within 16 states.
constexpr std::string_view kCommonWord = "then_else";
// A first byte rarer than one in 32: the start state can skip.
constexpr std::string_view kRareWord = "qzx_";

// Bytes drawn from the typical-text frequency table (line feeds included);
// then every occurrence of the words is broken up.
const std::string& buffer() {
    static const std::string text = [] {
        // Turns a uniform 16-bit draw into a byte: each byte value owns a run of slots as long as
        // its share of the frequency total.
        std::vector<uint8_t> by_rank(65536);
        uint64_t total = 0;
        for (uint16_t f : kByteFrequencyTable) total += f;
        uint64_t filled = 0;
        uint64_t cumulative = 0;
        for (size_t b = 0; b < 256; ++b) {
            cumulative += kByteFrequencyTable[b];
            // Rounding the running sum, not each share, leaves no slot unfilled: at byte 255 the
            // sum equals the total and `until` is 65536. A byte that takes the sum from 10% to
            // 10.5% of the total gets slots 6553 to 6880, 328 of them.
            uint64_t until = cumulative * 65536 / total;
            for (; filled < until; ++filled) by_rank[filled] = static_cast<uint8_t>(b);
        }
        std::string out(kBufferSize, ' ');
        // The fixed seed gives the same buffer on every run, so figures from separate runs
        // compare.
        std::mt19937_64 rng(42);
        for (size_t i = 0; i < out.size(); i += 4) {
            uint64_t r = rng();
            // One 64-bit draw serves four bytes, 16 bits for each.
            for (size_t k = 0; k < 4; ++k) out[i + k] = static_cast<char>(by_rank[(r >> (16 * k)) & 0xFFFF]);
        }
        for (std::string_view word : {kCommonWord, kRareWord}) {
            // Neither word contains a space, so blanking the first byte of one occurrence cannot
            // create another of either word.
            for (size_t at = out.find(word); at != std::string::npos; at = out.find(word, at + 1)) out[at] = ' ';
        }
        return out;
    }();
    return text;
}

// The unfinished form of a DFA, kept apart because both finish and exactFilter start from it.
struct PlainTables {
    ByteClassMap classes;
    DfaTables tables;
    DenseDfaParts parts;
};

// Each ending shapes the tables differently: LineEnd makes T1 and T2 differ, LineStart adds a dead
// state, and Anywhere does neither.
enum class Ending { Anywhere, LineEnd, LineStart };

// The search DFA of one word: state 0 accepts, state 1 + k has matched k bytes
// (with the usual fallbacks); '\n' returns to the start. LineEnd accepts the
// last byte only through the end table; LineStart goes to a dead state on any
// mismatch.
PlainTables wordDfa(std::string_view word, Ending ending) {
    PlainTables dfa;
    ByteClassMap& classes = dfa.classes;
    // Class 0 holds the bytes that are neither in the word nor '\n'. A repeated byte keeps its
    // first class, so "then_else" has seven letter classes, one for '\n' and class 0: nine in all.
    classes.count = 1;
    for (uint8_t b : std::string(word) + "\n") {
        if (classes.class_of[b] == 0) classes.class_of[b] = static_cast<uint8_t>(classes.count++);
    }
    // The last byte of a class wins. Any member will do: the other classes hold one byte each, and
    // no byte of class 0 can extend a match.
    for (unsigned b = 0; b < 256; ++b) classes.representative[classes.class_of[b]] = static_cast<uint8_t>(b);
    uint32_t length = static_cast<uint32_t>(word.size());
    uint32_t dead = ending == Ending::LineStart ? length + 1 : kUnknownState;
    // For "then_else" that is states 0 to 9, and LineStart adds state 10 as the dead one.
    uint32_t states = length + 1 + (ending == Ending::LineStart ? 1 : 0);
    uint16_t width = classes.count;
    dfa.tables.T1.assign(static_cast<size_t>(states) * width, 1);
    dfa.tables.T2 = dfa.tables.T1;
    dfa.tables.accepting.assign(states, 0);
    dfa.tables.accepting[0] = 1;
    dfa.tables.state_count = states;
    // The longest prefix of the word that ends the text `seen`, below `limit`.
    auto fallback = [&](const std::string& seen, uint32_t limit) {
        // Needs no end condition: at j = 0 two empty strings compare equal, so the loop returns
        // before j can wrap.
        for (uint32_t j = std::min<uint32_t>(limit, static_cast<uint32_t>(seen.size()));; --j) {
            if (seen.compare(seen.size() - j, j, word.substr(0, j)) == 0) return j;
        }
    };
    for (uint32_t k = 0; k < length; ++k) {
        for (uint16_t c = 0; c < width; ++c) {
            uint8_t b = classes.representative[c];
            // The k matched bytes plus the new one are all the history needed, since a longer
            // useful suffix would have meant a larger k. With "then_els" matched, a 't' gives
            // "then_elst", whose longest fitting end is "t", so the next state is 2.
            std::string seen = std::string(word.substr(0, k)) + static_cast<char>(b);
            uint32_t matched = fallback(seen, length);
            uint32_t t1 = matched == length ? 0 : matched + 1;
            uint32_t t2 = t1;
            // T1 serves a byte that more of the line may follow, so it falls back to a proper
            // prefix, while T2 keeps the step to state 0. For "then_else" no proper prefix fits
            // and T1 goes to state 1.
            if (ending == Ending::LineEnd && matched == length) t1 = fallback(seen, length - 1) + 1;
            if (ending == Ending::LineStart && matched != k + 1) t1 = t2 = dead;
            // Has to come after the LineStart rule, which counts a line feed as a mismatch and
            // would send it to the dead state.
            if (b == '\n') t1 = t2 = 1;
            dfa.tables.T1[(k + 1) * width + c] = t1;
            dfa.tables.T2[(k + 1) * width + c] = t2;
        }
    }
    // The accepting and dead states loop to themselves on every class, '\n' included, so neither
    // can be left through the tables.
    for (uint16_t c = 0; c < width; ++c) {
        dfa.tables.T1[c] = dfa.tables.T2[c] = 0;
        if (dead != kUnknownState) dfa.tables.T1[dead * width + c] = dfa.tables.T2[dead * width + c] = dead;
    }
    dfa.parts.state_count = states;
    dfa.parts.start = dfa.parts.word_start = 1;
    dfa.parts.dead = dead;
    dfa.parts.dead_ends_search = ending == Ending::LineStart;
    return dfa;
}

// Takes its argument by value, so a caller can pass a named PlainTables and still use it
// afterwards.
DenseDfa finish(PlainTables plain) {
    Result<DenseDfa> dfa = finishDenseDfa(plain.classes, std::move(plain.tables), plain.parts);
    if (!dfa) {
        std::fprintf(stderr, "finishing failed\n");
        std::exit(1);
    }
    return std::move(*dfa);
}

// Two ways to get no table, an error or an empty optional, and both end the run.
ShuffleTableRecord shuffleTable(const DenseDfa& dfa) {
    Result<std::optional<ShuffleTableRecord>> table = makeShuffleTable(dfa);
    if (!table || !*table) {
        std::fprintf(stderr, "no shuffle table\n");
        std::exit(1);
    }
    return **table;
}

// The DFA itself as a one-table filter: every state its own group.
FilterSet exactFilter(const PlainTables& plain) {
    uint16_t n = static_cast<uint16_t>(plain.tables.state_count);
    // Only T1 goes into the filter, so this fits a DFA whose two tables agree, as with
    // Ending::Anywhere.
    std::vector<uint16_t> rows(plain.tables.T1.begin(), plain.tables.T1.end());
    std::vector<uint8_t> groups(n);
    for (uint16_t s = 0; s < n; ++s) groups[s] = static_cast<uint8_t>(s);
    SmallByteDfa small{rows, plain.tables.accepting, n, plain.classes.count, 1, &plain.classes.class_of};
    std::optional<ShuffleDfaTable> table = buildShuffleDfa(small, groups, static_cast<uint8_t>(n));
    if (!table) {
        std::fprintf(stderr, "no filter table\n");
        std::exit(1);
    }
    FilterSet filter;
    filter.tables[0] = *table;
    filter.benefit.block_mode = true;
    filter.benefit.chunk_mode = true;
    return filter;
}

struct Row {
    const char* name;
    double model_ns;  // 0: the model has no figure
    std::function<bool(std::string_view)> run;
};

// The buffer is built on its first use, so main has to call buffer() before the first timing or
// that row would include generating it.
double secondsOf(const std::function<bool(std::string_view)>& run, bool& found) {
    auto begin = std::chrono::steady_clock::now();
    found = run(buffer());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
}

}  // namespace

int main() {
    const std::string& text = buffer();
    std::printf("buffer: %zu bytes, %zu lines\n", text.size(), std::count(text.begin(), text.end(), '\n'));

    PlainTables common = wordDfa(kCommonWord, Ending::Anywhere);
    DenseDfa dense = finish(common);
    // The same DFA without its byte tables, to time the scan through the class tables.
    DenseDfa dense_classes = dense;
    dense_classes.byte_tables.reset();
    DenseDfa skipping = finish(wordDfa(kRareWord, Ending::Anywhere));
    DenseDfa anchored = finish(wordDfa(kCommonWord, Ending::LineStart));
    ShuffleTableRecord one_table = shuffleTable(dense);
    ShuffleTableRecord two_tables = shuffleTable(finish(wordDfa(kCommonWord, Ending::LineEnd)));
    FilterSet filter = exactFilter(common);
    // Stops the run if a DFA lacks the form its row is named after, since that row would then time
    // a different path.
    if (!dense.byte_tables || dense.accelerator || !skipping.accelerator || two_tables.two_tables == false) {
        std::fprintf(stderr, "unexpected DFA forms\n");
        return 1;
    }
    // The model counts in ten-thousandths of a nanosecond per byte: 17430 is 1.743 ns.
    auto model = [](CostQuery query) { return strategyCost(query).primary / 10000.0; };
    CostQuery dense_query;
    CostQuery skip_query;
    skip_query.skip_spacing = skipping.accelerator->spacing();
    CostQuery anchored_query;
    anchored_query.line_anchored = true;
    CostQuery shuffle_query{.kind = CostKind::ShuffleTable, .table_bytes = 4096, .width = 16};
    CostQuery shuffle2_query{.kind = CostKind::ShuffleTable, .table_bytes = 8192, .width = 16, .two_tables = true};

    // Block mode: the filter over each line; chunk mode: over 4 KiB pieces.
    auto perLine = [&](std::string_view all) {
        for (size_t from = 0; from < all.size();) {
            const void* hit = std::memchr(all.data() + from, '\n', all.size() - from);
            // A last line without '\n' ends at the buffer's end; `from` then passes the size and
            // the loop stops.
            size_t end = hit ? static_cast<size_t>(static_cast<const char*>(hit) - all.data()) : all.size();
            if (!filterRejects(filter, all.substr(from, end - from))) return true;
            from = end + 1;
        }
        return false;
    };
    // Pieces ignore line bounds, so line feeds reach the filter here and take it back to state 1.
    auto perChunk = [&](std::string_view all) {
        for (size_t from = 0; from < all.size(); from += 4096) {
            if (!filterRejects(filter, all.substr(from, 4096))) return true;
        }
        return false;
    };
    // memchr has to stay first, because the loop below takes its baseline from the first row.
    std::vector<Row> rows = {
        {"memchr (absent byte)", 0, [](std::string_view all) { return std::memchr(all.data(), 1, all.size()); }},
        {"dense, four lanes, byte tables", model(dense_query), [&](auto all) { return scanLinesDenseDfa(dense, all); }},
        {"dense, four lanes, class tables", model(dense_query),
         [&](auto all) { return scanLinesDenseDfa(dense_classes, all); }},
        {"dense, start accelerator", model(skip_query), [&](auto all) { return scanLinesDenseDfa(skipping, all); }},
        {"dense, anchored", model(anchored_query), [&](auto all) { return scanLinesDenseDfa(anchored, all); }},
        {"shuffle, one table", model(shuffle_query), [&](auto all) { return matchShuffleDfa(one_table, all); }},
        {"shuffle, two tables", model(shuffle2_query), [&](auto all) { return matchShuffleDfa(two_tables, all); }},
        {"filter, block mode (per line)", 17430 / 10000.0, perLine},
        {"filter, chunk mode (4 KiB)", 11600 / 10000.0, perChunk},
    };
    double memchr_ns = 0;
    std::printf("%-34s %10s %10s %12s %12s\n", "path", "GB/s", "ns/byte", "model ns/B", "vs memchr");
    for (const Row& row : rows) {
        bool found = false;
        double seconds = secondsOf(row.run, found);
        double ns = seconds * 1e9 / static_cast<double>(text.size());
        // Set by the first row only, whose own ratio is therefore 1.
        if (memchr_ns == 0) memchr_ns = ns;
        char model_text[32] = "-";
        if (row.model_ns > 0) std::snprintf(model_text, sizeof model_text, "%.3f", row.model_ns);
        // GB here is 1e9 bytes, and a ratio below 1 means slower than memchr: at 0.25 ns per byte
        // against memchr's 0.05, a row shows 4.00 GB/s and 0.200. A row that found a match is
        // flagged, as its scan may have stopped early.
        std::printf("%-34s %10.2f %10.3f %12s %12.3f%s\n", row.name, static_cast<double>(text.size()) / seconds / 1e9,
                    ns, model_text, memchr_ns / ns, found ? "  (found a match!)" : "");
    }
    return 0;
}

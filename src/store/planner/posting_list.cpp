/*
 * Reads posting lists back and turns a literal into the ids of files that may hold it.
 * literalCandidates splits the literal into trigrams, finds each one's key index, decodes the
 * rarest list with decodePostingList and narrows it by the next rarest. Decoding checks bounds,
 * varints and ids as it goes and reports damage as Corrupt. Postings with `usable` clear have no
 * keys and would give an empty answer here, so that flag has to be tested first.
 */
#include "store/planner/posting_list.h"

#include <algorithm>
#include <optional>

#include "store/kiln/trigram_key.h"

namespace prask::store {
namespace {

// 32 bits at 7 bits a byte need 5 bytes.
constexpr int kVarintMaxBytes = 5;

// One validated varint at `at`, which advances; nothing on a bad form.
std::optional<uint32_t> readVarint(const uint8_t*& at, const uint8_t* end) {
    uint64_t value = 0;
    for (int i = 0; i < kVarintMaxBytes; ++i) {
        if (at == end) return std::nullopt;
        const uint8_t byte = *at++;
        // The low 7 bits come first: the bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
        value |= uint64_t{byte & 0x7Fu} << (7 * i);
        if ((byte & 0x80) == 0) {
            if (i > 0 && byte == 0) return std::nullopt;  // not the shortest form
            // Five bytes carry up to 35 bits, so a complete varint can still be too large; the
            // 64-bit `value` keeps those extra bits visible.
            if (value > UINT32_MAX) return std::nullopt;
            return static_cast<uint32_t>(value);
        }
    }
    return std::nullopt;
}

// Keeps the ids of `list` also in `other`; both ascending.
void intersectInPlace(std::vector<uint32_t>& list, std::span<const uint32_t> other) {
    size_t kept = 0;
    size_t j = 0;
    for (size_t i = 0; i < list.size() && j < other.size();) {
        if (list[i] < other[j]) {
            ++i;
        } else if (other[j] < list[i]) {
            ++j;
        } else {
            // `kept` never passes `i`, so no unread id is overwritten.
            list[kept++] = list[i];
            ++i;
            ++j;
        }
    }
    list.resize(kept);
}

}  // namespace

Result<uint64_t> decodePostingList(const TrigramPostings& postings, uint64_t k, uint32_t* out, uint64_t capacity) {
    const uint64_t keyCount = postings.keys.size();
    if (postings.offsets.size() != keyCount || postings.counts.size() != keyCount || k >= keyCount) {
        return fail(Error::Corrupt);
    }
    const uint64_t length = postings.postingBytes.size();
    const uint64_t start = postings.offsets[k];
    const uint64_t end = k + 1 < keyCount ? postings.offsets[k + 1] : length;
    if (start > end || end > length) return fail(Error::Corrupt);
    const uint64_t n = postings.counts[k];
    // The ids are distinct and below fileCount, so there cannot be more of them than files.
    if (n < 1 || n > postings.fileCount || n > capacity || start == end) return fail(Error::Corrupt);
    const uint8_t* at = postings.postingBytes.data() + start;
    const uint8_t* stop = postings.postingBytes.data() + end;
    uint64_t id = 0;
    for (uint64_t i = 0; i < n; ++i) {
        std::optional<uint32_t> value = readVarint(at, stop);
        // A zero difference would repeat an id. The first value is an id itself and may be 0.
        if (!value || (i > 0 && *value == 0)) return fail(Error::Corrupt);
        // The sum is 64 bits wide, so a large difference fails the range check below instead of
        // wrapping to a small id.
        id = i == 0 ? *value : id + *value;
        if (id >= postings.fileCount) return fail(Error::Corrupt);
        out[i] = static_cast<uint32_t>(id);
    }
    // Bytes left over mean that the count and the list disagree.
    if (at != stop) return fail(Error::Corrupt);
    return n;
}

Result<std::vector<uint32_t>> literalCandidates(const TrigramPostings& postings, std::string_view literal,
                                                std::vector<uint32_t>& scratch) {
    if (literal.size() < 3) return fail(Error::NeedleTooShort);
    const auto* bytes = reinterpret_cast<const uint8_t*>(literal.data());
    // One key per start position: "hello" gives hel, ell and llo. "aaaa" gives aaa twice, which
    // the erase below reduces to one.
    std::vector<uint32_t> keys(literal.size() - 2);
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = trigramKey(bytes + i);
    std::ranges::sort(keys);
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::vector<uint64_t> indices;
    indices.reserve(keys.size());
    for (uint32_t key : keys) {
        auto it = std::ranges::lower_bound(postings.keys, key);
        // An absent trigram proves that no file holds the literal.
        if (it == postings.keys.end() || *it != key) return std::vector<uint32_t>{};
        indices.push_back(static_cast<uint64_t>(it - postings.keys.begin()));
    }
    // Rarest first: the first list bounds the result, and the lists beyond the cap are the
    // longest.
    std::ranges::stable_sort(indices, [&](uint64_t a, uint64_t b) { return postings.counts[a] < postings.counts[b]; });

    std::vector<uint32_t> ids(postings.counts[indices[0]]);
    auto first = decodePostingList(postings, indices[0], ids.data(), ids.size());
    if (!first) return fail(first.error());
    ids.resize(*first);
    // fileCount slots are enough for any list, since decodePostingList refuses a larger count.
    if (indices.size() >= 2 && scratch.size() < postings.fileCount) scratch.resize(postings.fileCount);
    // Each further list only narrows the set: stopping early leaves a superset.
    const size_t lists = std::min<size_t>(indices.size(), kIntersectListCap);
    for (size_t i = 1; i < lists && !ids.empty(); ++i) {
        // Counts ascend along `indices`, so the lists after this one are at least as long and the
        // loop can end.
        if (ids.size() <= kIntersectFloor && postings.counts[indices[i]] > kLongList) break;
        auto n = decodePostingList(postings, indices[i], scratch.data(), scratch.size());
        if (!n) return fail(n.error());
        intersectInPlace(ids, std::span<const uint32_t>(scratch.data(), *n));
    }
    ids.shrink_to_fit();
    return ids;
}

}  // namespace prask::store

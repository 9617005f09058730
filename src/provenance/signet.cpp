#include "provenance/signet.h"

#include <blake3.h>

#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "provenance/parallel_tasks.h"

// The compression functions of the BLAKE3 sources (their internal header is
// C only); the dispatch picks the widest kernel the processor has.
extern "C" {
void blake3_compress_in_place(uint32_t cv[8], const uint8_t block[BLAKE3_BLOCK_LEN], uint8_t block_len,
                              uint64_t counter, uint8_t flags);
void blake3_hash_many(const uint8_t* const* inputs, size_t num_inputs, size_t blocks, const uint32_t key[8],
                      uint64_t counter, bool increment_counter, uint8_t flags, uint8_t flags_start,
                      uint8_t flags_end, uint8_t* out);
}

namespace prask {
namespace {

// The tree of BLAKE3 over whole chunks, as its specification builds it: a
// chunk's chaining value from its blocks, a parent's from its two children,
// and at each level the left subtree holding the largest power of two of
// chunks that leaves the right one at least a byte.
class Blake3Tree {
public:
    using Cv = std::array<uint8_t, BLAKE3_OUT_LEN>;

    // The flag values of the BLAKE3 specification.
    static constexpr uint8_t kChunkStart = 1 << 0;
    static constexpr uint8_t kChunkEnd = 1 << 1;
    static constexpr uint8_t kParent = 1 << 2;
    static constexpr uint8_t kRoot = 1 << 3;

    // `key` and `flags` as a hasher in derive-key mode has them.
    Blake3Tree(const blake3_hasher& hasher, std::string_view input, uint64_t leaf_chunks)
        : flags_(hasher.chunk.flags), input_(input), chunks_((input.size() + BLAKE3_CHUNK_LEN - 1) / BLAKE3_CHUNK_LEN),
          leaf_chunks_(leaf_chunks) {
        std::memcpy(key_, hasher.key, sizeof key_);
    }

    // The full leaves (aligned runs of leaf_chunks whole chunks): each is a
    // subtree of the tree when the input is longer than one leaf. They are
    // hashed first, each by any thread, then markLeavesDone.
    uint64_t leafCount() const { return (input_.size() / BLAKE3_CHUNK_LEN) / leaf_chunks_; }
    void prepareLeaves() { leaves_.resize(leafCount()); }
    void hashLeaf(uint64_t leaf) { leaves_[leaf] = perfectCv(leaf * leaf_chunks_, leaf_chunks_); }
    void markLeavesDone() { leaves_done_ = true; }

    // The root's first 32 bytes of output. The input is longer than a chunk.
    Cv root() { return rangeCv(0, chunks_, true); }

private:
    static void store(const uint32_t words[8], Cv& out) { std::memcpy(out.data(), words, out.size()); }

    Cv parentCv(const Cv& left, const Cv& right, bool root) const {
        uint8_t block[BLAKE3_BLOCK_LEN];
        std::memcpy(block, left.data(), left.size());
        std::memcpy(block + left.size(), right.data(), right.size());
        uint32_t cv[8];
        std::memcpy(cv, key_, sizeof cv);
        blake3_compress_in_place(cv, block, BLAKE3_BLOCK_LEN, 0, flags_ | kParent | (root ? kRoot : 0));
        Cv out;
        store(cv, out);
        return out;
    }

    // A single chunk, whole or the input's short last one; never the root.
    Cv chunkCv(uint64_t chunk) const {
        const std::string_view bytes = input_.substr(chunk * BLAKE3_CHUNK_LEN, BLAKE3_CHUNK_LEN);
        const size_t blocks = (bytes.size() + BLAKE3_BLOCK_LEN - 1) / BLAKE3_BLOCK_LEN;
        uint32_t cv[8];
        std::memcpy(cv, key_, sizeof cv);
        for (size_t b = 0; b < blocks; ++b) {
            uint8_t block[BLAKE3_BLOCK_LEN] = {};
            const std::string_view part = bytes.substr(b * BLAKE3_BLOCK_LEN, BLAKE3_BLOCK_LEN);
            std::memcpy(block, part.data(), part.size());
            const uint8_t flags = flags_ | (b == 0 ? kChunkStart : 0) | (b + 1 == blocks ? kChunkEnd : 0);
            blake3_compress_in_place(cv, block, static_cast<uint8_t>(part.size()), chunk, flags);
        }
        Cv out;
        store(cv, out);
        return out;
    }

    // `count` (a power of two) whole chunks from `first`, a perfect subtree.
    Cv perfectCv(uint64_t first, uint64_t count) const {
        // Above the leaves, from them (a perfect subtree is aligned, and
        // holds whole chunks only, so its leaves are all full ones).
        if (leaves_done_ && count >= leaf_chunks_) {
            if (count == leaf_chunks_) return leaves_[first / leaf_chunks_];
            return parentCv(perfectCv(first, count / 2), perfectCv(first + count / 2, count / 2), false);
        }
        // The chunks many at a time, then their parents level by level.
        std::vector<const uint8_t*> inputs(count);
        for (uint64_t i = 0; i < count; ++i) {
            inputs[i] = reinterpret_cast<const uint8_t*>(input_.data()) + (first + i) * BLAKE3_CHUNK_LEN;
        }
        std::vector<uint8_t> cvs(count * BLAKE3_OUT_LEN), parents(count / 2 * BLAKE3_OUT_LEN + BLAKE3_OUT_LEN);
        blake3_hash_many(inputs.data(), count, BLAKE3_CHUNK_LEN / BLAKE3_BLOCK_LEN, key_, first, true, flags_,
                         kChunkStart, kChunkEnd, cvs.data());
        for (uint64_t n = count; n > 1; n /= 2) {
            for (uint64_t i = 0; i < n / 2; ++i) inputs[i] = cvs.data() + 2 * i * BLAKE3_OUT_LEN;
            blake3_hash_many(inputs.data(), n / 2, 1, key_, 0, false, flags_ | kParent, 0, 0, parents.data());
            std::memcpy(cvs.data(), parents.data(), n / 2 * BLAKE3_OUT_LEN);
        }
        Cv out;
        std::memcpy(out.data(), cvs.data(), out.size());
        return out;
    }

    // The subtree of `count` chunks from `first` to the end of the input.
    Cv rangeCv(uint64_t first, uint64_t count, bool root) const {
        if (count == 1) return chunkCv(first);
        const uint64_t left = std::bit_floor(count - 1);
        return parentCv(perfectCv(first, left), rangeCv(first + left, count - left, false), root);
    }

    uint32_t key_[8];
    uint8_t flags_;
    std::string_view input_;
    uint64_t chunks_;
    uint64_t leaf_chunks_;
    std::vector<Cv> leaves_;
    bool leaves_done_ = false;
};

}  // namespace

Signet deriveKeyDigestParallel(std::string_view context, std::string_view key_material, size_t workers,
                               uint64_t leaf_chunks) {
    if (key_material.size() <= BLAKE3_CHUNK_LEN || leaf_chunks == 0 || !std::has_single_bit(leaf_chunks)) {
        return deriveKeyDigest(context, key_material);
    }
    blake3_hasher hasher;
    blake3_hasher_init_derive_key_raw(&hasher, context.data(), context.size());
    Blake3Tree tree(hasher, key_material, leaf_chunks);
    tree.prepareLeaves();
    runParallelTasks(tree.leafCount(), workers, [&](size_t leaf) { tree.hashLeaf(leaf); });
    tree.markLeavesDone();
    return tree.root();
}

Signet deriveKeyDigest(std::string_view context, std::string_view key_material) {
    blake3_hasher hasher;
    blake3_hasher_init_derive_key_raw(&hasher, context.data(), context.size());
    blake3_hasher_update(&hasher, key_material.data(), key_material.size());
    Signet out;
    blake3_hasher_finalize(&hasher, out.data(), out.size());
    return out;
}

Signet computeSignet(std::string_view covered, SignetKind kind) {
    const std::string_view context = kSignetContexts[static_cast<size_t>(kind) & 3];
    // Leaves of 2 MiB: a few per processor on a large shelf.
    constexpr uint64_t kLeafChunks = 2048;
    if (covered.size() >= kParallelSignetBytes) {
        return deriveKeyDigestParallel(context, covered, processorCount(), kLeafChunks);
    }
    return deriveKeyDigest(context, covered);
}

Result<std::string_view> checkSignet(std::string_view bytes, SignetKind kind, SignetPolicy policy) {
    if (bytes.size() < kSignetLength) return fail(Error::Corrupt);
    const std::string_view covered = bytes.substr(0, bytes.size() - kSignetLength);
    if (policy == SignetPolicy::Verify) {
        const Signet expected = computeSignet(covered, kind);
        // Not secret material: a plain comparison is enough.
        if (std::memcmp(expected.data(), bytes.data() + covered.size(), kSignetLength) != 0) {
            return fail(Error::Corrupt);
        }
    }
    return covered;
}

ConcurrentSignetCheck::ConcurrentSignetCheck(std::string_view bytes, SignetKind kind, SignetPolicy policy)
    : bytes_(bytes), kind_(kind), policy_(policy) {
    if (policy == SignetPolicy::Skip || bytes.size() < kSignetLength) return;  // nothing to hash
    // Small inputs hash faster than a thread starts.
    if (bytes.size() < kConcurrentSignetBytes) {
        valid_ = checkSignet(bytes_, kind_, policy_).has_value();
        return;
    }
    Result<Thread> thread = Thread::start([this] { valid_ = checkSignet(bytes_, kind_, policy_).has_value(); });
    if (thread) thread_ = std::move(*thread);
    else valid_ = checkSignet(bytes_, kind_, policy_).has_value();
}

Result<std::string_view> ConcurrentSignetCheck::wait() {
    thread_.join();
    if (policy_ == SignetPolicy::Skip || bytes_.size() < kSignetLength) return checkSignet(bytes_, kind_, policy_);
    if (!valid_) return fail(Error::Corrupt);
    return bytes_.substr(0, bytes_.size() - kSignetLength);
}

}  // namespace prask

/*
 * Computes and checks the keyed digest that ends a block of shelf bytes, either at once or on
 * another thread. The digest function feeds the signet function, which the plain check compares
 * with the block's last 32 bytes. The concurrent check wraps that plain check and leaves its
 * verdict in a flag, which may be read only after the join in wait().
 */
#include "provenance/signet.h"

#include <blake3.h>

#include <cstring>

namespace prask {

Signet deriveKeyDigest(std::string_view context, std::string_view key_material) {
    blake3_hasher hasher;
    blake3_hasher_init_derive_key_raw(&hasher, context.data(), context.size());
    blake3_hasher_update(&hasher, key_material.data(), key_material.size());
    Signet out;
    blake3_hasher_finalize(&hasher, out.data(), out.size());
    return out;
}

Signet computeSignet(std::string_view covered, SignetKind kind) {
    // The mask keeps the index within the four contexts, even for a kind cast from a larger
    // number.
    return deriveKeyDigest(kSignetContexts[static_cast<size_t>(kind) & 3], covered);
}

Result<std::string_view> checkSignet(std::string_view bytes, SignetKind kind, SignetPolicy policy) {
    if (bytes.size() < kSignetLength) return fail(Error::Corrupt);
    // For 100 bytes in, the first 68 are covered and the last 32 are the signet.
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
    // valid_ stays false here, so wait() must handle these two cases before it looks at the flag.
    if (policy == SignetPolicy::Skip || bytes.size() < kSignetLength) return;  // nothing to hash
    // Small inputs hash faster than a thread starts.
    if (bytes.size() < kConcurrentSignetBytes) {
        valid_ = checkSignet(bytes_, kind_, policy_).has_value();
        return;
    }
    // The lambda holds this object's address, so the object must stay in place while the thread
    // runs.
    Result<Thread> thread = Thread::start([this] { valid_ = checkSignet(bytes_, kind_, policy_).has_value(); });
    if (thread) thread_ = std::move(*thread);
    else valid_ = checkSignet(bytes_, kind_, policy_).has_value();
}

void PendingSignets::add(std::unique_ptr<ConcurrentSignetCheck> check) noexcept {
    for (std::unique_ptr<ConcurrentSignetCheck>& slot : checks_) {
        if (slot == nullptr) {
            slot = std::move(check);
            return;
        }
    }
    failed_ |= !check->wait();
}

bool PendingSignets::hold() {
    for (std::unique_ptr<ConcurrentSignetCheck>& check : checks_) {
        if (check != nullptr) failed_ |= !check->wait();
        // An emptied slot is skipped by later calls, while failed_ keeps the verdict.
        check.reset();
    }
    return !failed_;
}

Result<std::string_view> ConcurrentSignetCheck::wait() {
    thread_.join();
    if (policy_ == SignetPolicy::Skip || bytes_.size() < kSignetLength) return checkSignet(bytes_, kind_, policy_);
    if (!valid_) return fail(Error::Corrupt);
    return bytes_.substr(0, bytes_.size() - kSignetLength);
}

}  // namespace prask

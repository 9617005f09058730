/*
 * Tests the 32-byte signet that closes a run of signed bytes: the digest beneath it, the
 * separation of kinds, and the check that strips it. The digest is compared with published vectors
 * first, and the later tests then sign their own data with computeSignet and pass it to
 * checkSignet or ConcurrentSignetCheck. Both checks give back the covered bytes on success and
 * Error::Corrupt otherwise.
 */
#include "provenance/signet.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace prask {
namespace {

std::string hex(const Signet& digest) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (uint8_t byte : digest) {
        // The high half goes first, so 0x2c becomes "2c" as in the expected strings.
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
    return out;
}

// The input of the BLAKE3 test vectors: bytes 0, 1, ..., 250, 0, 1, ...
std::string vectorInput(size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) out.push_back(static_cast<char>(i % 251));
    return out;
}

TEST(Signet, Blake3DeriveKeyMatchesTheOfficialVectors) {
    // From BLAKE3's test_vectors.json: "derive_key" of input_len 0 and 1,
    // first 32 bytes of the extended output.
    constexpr std::string_view kContext = "BLAKE3 2019-12-27 16:29:52 test vectors context";
    EXPECT_EQ(hex(deriveKeyDigest(kContext, vectorInput(0))),
              "2cc39783c223154fea8dfb7c1b1660f2ac2dcbd1c1de8277b0b0dd39b7e50d7d");
    EXPECT_EQ(hex(deriveKeyDigest(kContext, vectorInput(1))),
              "b3e2e340a117a499c6cf2398a19ee0d29cca2bb7404c73063382693bf66cb06c");
}

TEST(Signet, FourDistinctContextsAndKindsGiveDistinctSignets) {
    std::set<std::string_view> contexts(kSignetContexts.begin(), kSignetContexts.end());
    EXPECT_EQ(contexts.size(), 4u);
    // The covered bytes stay the same and only the kind varies, so four different digests show
    // that the kind enters the computation.
    std::set<std::string> signets;
    for (uint8_t kind = 0; kind < 4; ++kind) signets.insert(hex(computeSignet("shelf", static_cast<SignetKind>(kind))));
    EXPECT_EQ(signets.size(), 4u);
}

TEST(Signet, CheckStripsAValidSignetAndRejectsEverythingElse) {
    const std::string covered = "covered bytes";
    const Signet signet = computeSignet(covered, SignetKind::Shelf);
    // The signet follows the bytes it covers, so a check splits its input 32 bytes from the end.
    const std::string signed_bytes = covered + std::string(signet.begin(), signet.end());
    EXPECT_EQ(checkSignet(signed_bytes, SignetKind::Shelf), covered);
    EXPECT_EQ(checkSignet(signed_bytes, SignetKind::Reserved1), fail(Error::Corrupt));

    // Exactly 32 bytes: the signet of nothing.
    const Signet empty = computeSignet("", SignetKind::Shelf);
    EXPECT_EQ(checkSignet(std::string(empty.begin(), empty.end()), SignetKind::Shelf), "");
    // Lengths 0 to 31 cannot hold a signet and must fail without reading before the start.
    for (size_t length = 0; length < kSignetLength; ++length) {
        EXPECT_EQ(checkSignet(std::string(length, 'x'), SignetKind::Shelf), fail(Error::Corrupt)) << length;
    }
    // Skipping checks the length only.
    EXPECT_EQ(checkSignet(std::string(40, 'x'), SignetKind::Shelf, SignetPolicy::Skip), std::string(8, 'x'));
    // Skipping still strips the signet, so 40 bytes leave 8, while 31 are one too few.
    EXPECT_EQ(checkSignet(std::string(31, 'x'), SignetKind::Shelf, SignetPolicy::Skip), fail(Error::Corrupt));
}

TEST(Signet, ConcurrentCheckAgreesWithThePlainOne) {
    // Small inputs are checked at once, large ones on a thread.
    for (size_t size : {size_t{0}, size_t{100}, kConcurrentSignetBytes + 7}) {
        std::string covered(size, '\0');
        // i * 131 alone would repeat every 256 bytes; i / 977 shifts the pattern as it goes on.
        for (size_t i = 0; i < size; ++i) covered[i] = static_cast<char>(i * 131 + i / 977);
        const Signet signet = computeSignet(covered, SignetKind::Shelf);
        std::string signed_bytes = covered + std::string(signet.begin(), signet.end());
        ConcurrentSignetCheck valid(signed_bytes, SignetKind::Shelf, SignetPolicy::Verify);
        EXPECT_EQ(valid.wait(), std::string_view(covered)) << size;
        // For size 0 the flipped byte lies in the signet itself, for size 100 it is covered byte
        // 50. The flip comes after valid.wait(), so it cannot overlap a check still running on a
        // thread.
        signed_bytes[size / 2] ^= 1;
        ConcurrentSignetCheck damaged(signed_bytes, SignetKind::Shelf, SignetPolicy::Verify);
        EXPECT_EQ(damaged.wait(), fail(Error::Corrupt)) << size;
        ConcurrentSignetCheck skipped(signed_bytes, SignetKind::Shelf, SignetPolicy::Skip);
        EXPECT_TRUE(skipped.wait().has_value()) << size;
    }
    ConcurrentSignetCheck short_bytes(std::string_view("short"), SignetKind::Shelf, SignetPolicy::Verify);
    EXPECT_EQ(short_bytes.wait(), fail(Error::Corrupt));
}

}  // namespace
}  // namespace prask

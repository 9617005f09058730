// Signets: the 32-byte BLAKE3 derive-key digests that close the codex shelf
// and its CDX1 section. Every covered byte is key material; the context string
// is one of four fixed strings of the suite, picked by a 2-bit kind. The shelf
// writer and this reader share the table below, so a change to it makes every
// existing shelf corrupt.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "common/error.h"
#include "system/thread.h"

namespace prask {

inline constexpr size_t kSignetLength = 32;

enum class SignetKind : uint8_t { Shelf = 0, Reserved1 = 1, Reserved2 = 2, Reserved3 = 3 };

// Indexed by SignetKind. Both signets of a codex shelf use kind 0; the other
// three are fixed now so that a later kind cannot collide with kind 0.
inline constexpr std::array<std::string_view, 4> kSignetContexts = {
    "prask codex shelf 2024-05-02 signet kind 0",
    "prask codex shelf 2024-05-02 signet kind 1",
    "prask codex shelf 2024-05-02 signet kind 2",
    "prask codex shelf 2024-05-02 signet kind 3",
};

// Whether the readers compare signets. Skip exists for the fuzz target, which
// has to reach the structural checks with arbitrary bytes; every real reader
// verifies.
enum class SignetPolicy : uint8_t { Verify, Skip };

using Signet = std::array<uint8_t, kSignetLength>;

// BLAKE3 in derive-key mode: `context` as the context string, `key_material`
// as the input, the first 32 bytes of output.
Signet deriveKeyDigest(std::string_view context, std::string_view key_material);

// The signet of `covered`: deriveKeyDigest with the context of `kind`.
Signet computeSignet(std::string_view covered, SignetKind kind);

// The bytes without their last 32, when those 32 are the signet of the rest;
// Corrupt when there are fewer than 32 bytes or the digest differs. With
// SignetPolicy::Skip only the length is checked.
Result<std::string_view> checkSignet(std::string_view bytes, SignetKind kind,
                                     SignetPolicy policy = SignetPolicy::Verify);

// A signet check run on its own thread while the caller goes on parsing the
// same bytes (the parsers check every bound, so unchecked bytes are safe to
// read). Hashing is the larger part of loading a big shelf; two checks and the
// parse overlap. When no thread can be started the check runs in the
// constructor, as it does for inputs below kConcurrentSignetBytes. The bytes
// must outlive the check; the destructor waits.
inline constexpr size_t kConcurrentSignetBytes = size_t{1} << 20;

class ConcurrentSignetCheck {
public:
    ConcurrentSignetCheck(std::string_view bytes, SignetKind kind, SignetPolicy policy);
    ConcurrentSignetCheck(const ConcurrentSignetCheck&) = delete;
    ConcurrentSignetCheck& operator=(const ConcurrentSignetCheck&) = delete;

    // Waits for the check: the bytes without their signet, or Corrupt.
    Result<std::string_view> wait();

private:
    std::string_view bytes_;
    SignetKind kind_;
    SignetPolicy policy_;
    bool valid_ = false;  // written by the thread, read after the join
    Thread thread_;
};

// Signet checks a parse handed on unfinished, so that its caller may query
// what was parsed while the hashing goes on, and wait only before it shows or
// reports anything that came of it. The bytes must outlive the checks; the
// destructor waits.
class PendingSignets {
public:
    // Keeps the check running; past the two a shelf has, it is waited for here.
    void add(std::unique_ptr<ConcurrentSignetCheck> check) noexcept;

    // Waits for every check: false when any signet differs. Later calls
    // answer the same at once.
    bool hold();

private:
    std::array<std::unique_ptr<ConcurrentSignetCheck>, 2> checks_;
    bool failed_ = false;
};

}  // namespace prask

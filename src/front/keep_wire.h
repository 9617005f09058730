// The keep protocol (number 9) spoken with the resident daemon over a Unix
// stream socket. A frame is a u32 little-endian length, then that many bytes:
// a kind byte and its payload. The client reads frames of at most 16 MiB and
// bounds every wait, so a daemon that stalls costs at most one time-out per
// read or send, never a hung run.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

inline constexpr uint16_t kKeepProtocol = 9;
// The largest length field of a frame: the kind byte and the payload.
inline constexpr uint32_t kKeepFrameLimit = 16777216;
// How long any one read or send may wait for the daemon.
inline constexpr int kKeepWaitMs = 500;
// The whole of one exchange, however the daemon paces its bytes: the lookup
// (hello, lookup, reply) and the offer at exit (hello, offer) each end by
// then, so a slow or trickling daemon never holds a run up for longer. The
// offer gets a little more for every MiB it carries (10 s at the frame
// limit), which a daemon that reads at all takes in easily.
inline constexpr int kKeepLookupMs = 1000;
inline constexpr int kKeepOfferMs = 2000;
inline constexpr int kKeepOfferMsPerMiB = 500;

using KeepDeadline = std::chrono::steady_clock::time_point;

inline KeepDeadline keepDeadlineIn(int ms) { return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms); }

enum class KeepKind : uint8_t {
    Hello = 1,
    HelloReply = 2,
    Lookup = 17,
    LookupReply = 18,
    Offer = 19,
};

struct KeepFrame {
    uint8_t kind = 0;  // 1 to 19
    std::string payload;
};

// Reads one frame. Before each read it waits for the socket to become
// readable, at most kKeepWaitMs and never past `deadline` (TimedOut); end of stream or a
// failed read is ConnClosed; a length of 0 or above the limit is
// StreamTooLong; a kind outside 1 to 19 is UnexpectedFrame; OutOfMemory when
// the buffer cannot be had.
Result<KeepFrame> readKeepFrame(int fd, KeepDeadline deadline = keepDeadlineIn(kKeepWaitMs));

// Sends all bytes without SIGPIPE, repeating partial sends; a wait for room
// of more than kKeepWaitMs, or past `deadline`, is TimedOut; any other
// failure is ConnClosed.
Error sendKeepBytes(int fd, std::string_view bytes, KeepDeadline deadline = keepDeadlineIn(kKeepWaitMs));

// Says hello and reads the reply, all by `deadline`: true when the daemon
// speaks protocol 9. A reply of another kind, or one too short for its own
// trailer, is not compatible; only failures to talk give an error.
Result<bool> probeKeepDaemon(int fd, KeepDeadline deadline = keepDeadlineIn(kKeepWaitMs));

// Whether the process at the other end of a connected Unix socket may be
// trusted with this run's answers: the same effective user, or root. A socket
// in a shared folder could otherwise be anybody's.
bool keepPeerTrusted(int fd);

// The frame (length, kind, payload) of a payload; throws std::bad_alloc.
std::string keepFrameBytes(KeepKind kind, std::string_view payload);

enum class KeepOutcomeKind : uint8_t { None = 0, Hit = 1, Miss = 2 };

struct KeepOutcome {
    KeepOutcomeKind kind = KeepOutcomeKind::None;
    uint64_t epoch = 0;
    uint8_t exit_status = 0;  // on a hit
    std::string output;       // on a hit, the kept standard output
};

// Reads a lookup reply payload: known (1), hit (1), epoch (u64), and on a hit
// the exit status and a u32 output length that must match the rest exactly.
// Anything short or inconsistent is None, as is running out of memory.
KeepOutcome parseKeepReply(std::string_view payload);

// The offer frame: epoch, exit status 0, the key's length and bytes, then the
// captured output. StreamTooLong when the frame would pass the frame limit.
Result<std::string> buildKeepOfferFrame(uint64_t epoch, std::string_view key, std::string_view output);

}  // namespace prask

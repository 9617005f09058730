/*
 * Speaks the keep daemon's framed protocol over a connected Unix socket. A frame is a four-byte
 * little-endian length, a kind byte and a payload; the length counts the kind byte but not itself.
 * A client checks the peer with keepPeerTrusted, exchanges hellos through probeKeepDaemon, then
 * sends a lookup, whose reply parseKeepReply reads, or an offer, which gets no reply. One deadline
 * spans the whole exchange, and each single wait is capped by kKeepWaitMs as well.
 */
#include "front/keep_wire.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>

namespace prask {
namespace {

// Little-endian integers on the wire.
void appendLe(std::string& out, uint64_t value, int bytes) {
    // Lowest byte first: 258 in four bytes is 2, 1, 0, 0.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t readLe(std::string_view bytes, size_t at, int width) {
    uint64_t value = 0;
    // Starts at the highest byte. The cast keeps bytes above 127 from being sign-extended; the
    // caller must have checked that at + width lies within the data.
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

// Waits until the socket is ready for `events`: at most kKeepWaitMs, and
// never past `deadline`. A wait cut short by a signal goes on with the time
// that is left.
Error waitReady(int fd, short events, KeepDeadline deadline) {
    deadline = std::min(deadline, keepDeadlineIn(kKeepWaitMs));
    for (;;) {
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd entry{.fd = fd, .events = events, .revents = 0};
        // With no time left the timeout is 0, which still polls once, so data already there is
        // accepted. A negative timeout would wait forever.
        int ready = ::poll(&entry, 1, static_cast<int>(left < 0 ? 0 : left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return Error::TimedOut;
        if ((entry.revents & events) == 0) return events == POLLOUT ? Error::ConnClosed : Error::TimedOut;
        return Error::None;
    }
}

// Fills `out` completely, waiting before every read.
Error readExactly(int fd, char* out, size_t size, KeepDeadline deadline) {
    size_t done = 0;
    while (done < size) {
        if (Error waited = waitReady(fd, POLLIN, deadline); waited != Error::None) return waited;
        ssize_t n = ::recv(fd, out + done, size - done, 0);
        if (n < 0 && errno == EINTR) continue;
        // Zero means the peer closed before the requested bytes were complete; a partial read is
        // reported as an error.
        if (n <= 0) return Error::ConnClosed;
        done += static_cast<size_t>(n);
    }
    return Error::None;
}

// The hello reply: version at 0, 24 bytes not read, u32 N at 25, N bytes.
constexpr size_t kHelloReplyMin = 29;

}  // namespace

Result<KeepFrame> readKeepFrame(int fd, KeepDeadline deadline) {
    char prefix[4];
    if (Error error = readExactly(fd, prefix, sizeof prefix, deadline); error != Error::None) return fail(error);
    uint64_t length = readLe(std::string_view(prefix, 4), 0, 4);
    // Checked before the allocation, so a wild prefix cannot request a huge buffer. Zero is
    // refused because body[0] below needs a kind byte.
    if (length == 0 || length > kKeepFrameLimit) return fail(Error::StreamTooLong);
    std::string body;
    try {
        body.resize(length);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
    if (Error error = readExactly(fd, body.data(), body.size(), deadline); error != Error::None) return fail(error);
    uint8_t kind = static_cast<uint8_t>(body[0]);
    if (kind < 1 || kind > 19) return fail(Error::UnexpectedFrame);
    // Removes the kind, so payload offsets elsewhere start at 0.
    body.erase(0, 1);
    return KeepFrame{kind, std::move(body)};
}

Error sendKeepBytes(int fd, std::string_view bytes, KeepDeadline deadline) {
    while (!bytes.empty()) {
        // Each send may block for what is left of the exchange, and for no
        // more than one wait.
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::min(deadline, keepDeadlineIn(kKeepWaitMs)) - std::chrono::steady_clock::now())
                        .count();
        // Must return before the option is set: a zero SO_SNDTIMEO means no timeout at all, and
        // the send could block forever.
        if (left <= 0) return Error::TimedOut;
        // 1500000 microseconds become 1 second and 500000 microseconds.
        timeval timeout{.tv_sec = static_cast<time_t>(left / 1000000), .tv_usec = static_cast<suseconds_t>(left % 1000000)};
        if (::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout) != 0) return Error::ConnClosed;
        // MSG_NOSIGNAL makes a closed peer an error return; otherwise SIGPIPE could kill the run.
        ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        // This is how an expired SO_SNDTIMEO shows itself.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Error::TimedOut;
        if (n <= 0) return Error::ConnClosed;
        // A send may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return Error::None;
}

// An error means the exchange failed; false means the daemon answered, but with the wrong kind, a
// short payload or another version.
Result<bool> probeKeepDaemon(int fd, KeepDeadline deadline) {
    // Length 3 covers the kind byte and the two protocol bytes, low byte first.
    static constexpr char kHello[] = {3, 0, 0, 0, static_cast<char>(KeepKind::Hello), kKeepProtocol & 0xFF,
                                      kKeepProtocol >> 8};
    if (Error error = sendKeepBytes(fd, std::string_view(kHello, sizeof kHello), deadline); error != Error::None) {
        return fail(error);
    }
    Result<KeepFrame> reply = readKeepFrame(fd, deadline);
    if (!reply) return fail(reply.error());
    const std::string& payload = reply->payload;
    if (reply->kind != static_cast<uint8_t>(KeepKind::HelloReply) || payload.size() < kHelloReplyMin) return false;
    uint64_t trailer = readLe(payload, 25, 4);
    // With N = 10 the payload needs at least 39 bytes; extra bytes are tolerated.
    if (payload.size() < kHelloReplyMin + trailer) return false;
    return static_cast<uint8_t>(payload[0]) == kKeepProtocol;
}

bool keepPeerTrusted(int fd) {
    ucred peer{};
    socklen_t size = sizeof peer;
    // A failed call has to return here: the zeroed struct holds uid 0, which the next line would
    // accept as root.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer) return false;
    return peer.uid == ::geteuid() || peer.uid == 0;
}

std::string keepFrameBytes(KeepKind kind, std::string_view payload) {
    std::string frame;
    frame.reserve(5 + payload.size());
    // The extra 1 is the kind byte: a payload of 3 bytes gets length 4 and makes a frame of 8
    // bytes.
    appendLe(frame, payload.size() + 1, 4);
    frame.push_back(static_cast<char>(kind));
    frame.append(payload);
    return frame;
}

// Reads byte 1 as the hit flag, bytes 2 to 9 as the epoch, byte 10 as the exit status, bytes 11 to
// 14 as the output length and the rest as output. A malformed payload gives the default outcome
// instead of an error.
KeepOutcome parseKeepReply(std::string_view payload) {
    KeepOutcome outcome;
    size_t size = payload.size();
    if (size < 10 || payload[0] == 0) return outcome;
    uint64_t epoch = readLe(payload, 2, 8);
    if (payload[1] == 0) {
        outcome.kind = KeepOutcomeKind::Miss;
        outcome.epoch = epoch;
        return outcome;
    }
    // The size test comes first, since it guards both the read and the subtraction. A 20-byte
    // payload must announce exactly 5 bytes of output.
    if (size < 15 || readLe(payload, 11, 4) != size - 15) return outcome;
    try {
        outcome.output.assign(payload.substr(15));
    } catch (const std::bad_alloc&) {
        return outcome;
    }
    // Set only after the copy has succeeded, so running out of memory never leaves a hit with
    // missing output.
    outcome.kind = KeepOutcomeKind::Hit;
    outcome.epoch = epoch;
    outcome.exit_status = static_cast<uint8_t>(payload[10]);
    return outcome;
}

Result<std::string> buildKeepOfferFrame(uint64_t epoch, std::string_view key, std::string_view output) {
    // Header: epoch (8), exit status (1), key length (4).
    constexpr uint64_t kHeader = 13;
    // A key of 40 bytes and an output of 100 give 1 + 13 + 140 = 154, and 158 bytes with the
    // prefix.
    uint64_t length = 1 + kHeader + key.size() + output.size();
    if (length > kKeepFrameLimit) return fail(Error::StreamTooLong);
    try {
        std::string frame;
        frame.reserve(4 + length);
        appendLe(frame, length, 4);
        frame.push_back(static_cast<char>(KeepKind::Offer));
        appendLe(frame, epoch, 8);
        // The exit status, fixed at 0 because only runs that ended without an error are offered.
        frame.push_back(0);
        appendLe(frame, key.size(), 4);
        frame.append(key);
        frame.append(output);
        return frame;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask

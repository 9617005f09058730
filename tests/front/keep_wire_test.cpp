// Frames of the keep protocol: reading with bounded waits, lookup replies and
// the offer frame.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "front/keep_wire.h"
#include "support/keep_daemon.h"

namespace prask::test {
namespace {

using namespace std::string_literals;

// Every case gets a fresh socket pair and one readKeepFrame call. A peer that stops short but
// stays open must end in TimedOut, one that closes in ConnClosed.
TEST(KeepWire, ReadFrameBoundsEveryWait) {
    struct Case {
        std::string sent;
        bool hang_up;  // the peer closes after sending; else it stays silent
        Result<KeepFrame> expected;
    };
    const std::string body(100000, 'b');  // more than one socket read
    // keepFrame(18, "abc") is 8 bytes: four of length, one of kind, three of payload. Cutting it
    // to 6 leaves the payload after "a". The two bare lengths must be refused from those four
    // bytes alone, since waiting for more would give TimedOut instead.
    const Case cases[] = {
        {keepFrame(18, body), false, KeepFrame{18, body}},
        {keepFrame(19, ""), true, KeepFrame{19, ""}},
        {keepFrame(18, "abc").substr(0, 6), false, fail(Error::TimedOut)},  // stalls mid-payload
        {"\x05\x00"s, false, fail(Error::TimedOut)},                         // stalls mid-length
        {keepFrame(18, "abc").substr(0, 6), true, fail(Error::ConnClosed)},
        {"", true, fail(Error::ConnClosed)},
        {littleEndian(0, 4), false, fail(Error::StreamTooLong)},
        {littleEndian(16777217, 4), false, fail(Error::StreamTooLong)},
        {keepFrame(0, "x"), false, fail(Error::UnexpectedFrame)},
        {keepFrame(20, "x"), false, fail(Error::UnexpectedFrame)},
    };
    for (const Case& c : cases) {
        int pair[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
        // The writer may block until the reader drains a large frame.
        std::thread writer([&] {
            ::send(pair[1], c.sent.data(), c.sent.size(), MSG_NOSIGNAL);
            // Ends the stream after the sent bytes while the descriptor itself stays open until
            // the writer is joined.
            if (c.hang_up) ::shutdown(pair[1], SHUT_WR);
        });
        Result<KeepFrame> got = readKeepFrame(pair[0]);
        // Joined before the closes, because the writer still uses pair[1], and before the ASSERT,
        // whose early return would destroy a running thread.
        writer.join();
        ::close(pair[0]);
        ::close(pair[1]);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << testing::PrintToString(c.sent.substr(0, 8));
        if (got) {
            EXPECT_EQ(got->kind, c.expected->kind);
            EXPECT_EQ(got->payload, c.expected->payload);
        } else {
            EXPECT_EQ(errorName(got.error()), errorName(c.expected.error()));
        }
    }
}

// A hit is two flag bytes, eight of epoch, one of status, four of output length, then the output:
// 15 bytes before the output. A miss needs the first 10 and ignores what follows, but a hit's
// stated length must match exactly, so 4 or 2 with "abc" gives None.
TEST(KeepWire, LookupReplies) {
    const std::string epoch = littleEndian(0x0102030405060708, 8);
    struct Case {
        std::string payload;
        KeepOutcomeKind kind;
        uint8_t status;
        std::string output;
    };
    // The s suffix keeps the zero bytes; a plain "\x00" would convert to an empty string.
    const Case cases[] = {
        {"\x00"s, KeepOutcomeKind::None, 0, ""},
        {"\x00\x01"s + epoch, KeepOutcomeKind::None, 0, ""},  // not known
        {"\x01\x00"s + epoch, KeepOutcomeKind::Miss, 0, ""},
        {"\x01\x00"s + epoch + "extra", KeepOutcomeKind::Miss, 0, ""},
        {"\x01\x00"s + epoch.substr(0, 7), KeepOutcomeKind::None, 0, ""},  // P < 10
        {"\x01\x01"s + epoch + "\x02" + littleEndian(3, 4) + "a\nb", KeepOutcomeKind::Hit, 2, "a\nb"},
        {"\x01\x01"s + epoch + "\x00"s + littleEndian(0, 4), KeepOutcomeKind::Hit, 0, ""},
        {"\x01\x01"s + epoch + "\x00"s + littleEndian(0, 3), KeepOutcomeKind::None, 0, ""},  // P < 15
        {"\x01\x01"s + epoch + "\x00"s + littleEndian(4, 4) + "abc", KeepOutcomeKind::None, 0, ""},
        {"\x01\x01"s + epoch + "\x00"s + littleEndian(2, 4) + "abc", KeepOutcomeKind::None, 0, ""},
    };
    for (const Case& c : cases) {
        KeepOutcome outcome = parseKeepReply(c.payload);
        EXPECT_EQ(outcome.kind, c.kind) << testing::PrintToString(c.payload);
        if (c.kind == KeepOutcomeKind::None) continue;
        EXPECT_EQ(outcome.epoch, 0x0102030405060708u);
        EXPECT_EQ(outcome.exit_status, c.status);
        EXPECT_EQ(outcome.output, c.output);
    }
}

TEST(KeepWire, OfferFrameAndItsLimit) {
    // 258 is 0x0102, so its bytes start 02 01 and a wrong byte order would show. The NUL inside
    // the key must survive.
    Result<std::string> frame = buildKeepOfferFrame(258, "k\0y"s, "out");
    ASSERT_TRUE(frame.has_value());
    EXPECT_EQ(*frame, keepFrame(19, littleEndian(258, 8) + "\x00"s + littleEndian(3, 4) + "k\0y"s + "out"));

    // The length field (kind, 13 header bytes, key, output) may reach the limit, not pass it.
    const std::string key(100, 'k');
    // With a 100-byte key the output is the limit less 114, so the length field equals the limit
    // exactly.
    std::string output(kKeepFrameLimit - 1 - 13 - key.size(), 'o');
    frame = buildKeepOfferFrame(1, key, output);
    ASSERT_TRUE(frame.has_value());
    // The four length bytes don't count themselves, hence the extra 4.
    EXPECT_EQ(frame->size(), 4u + kKeepFrameLimit);
    output.push_back('o');
    frame = buildKeepOfferFrame(1, key, output);
    ASSERT_FALSE(frame.has_value());
    EXPECT_EQ(frame.error(), Error::StreamTooLong);
}

}  // namespace
}  // namespace prask::test

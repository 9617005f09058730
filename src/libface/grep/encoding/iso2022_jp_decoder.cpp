#include <cstdint>

#include "common/utf16.h"
#include "libface/grep/encoding/legacy_decoders.h"

namespace prask::grep {

namespace {

enum class Iso2022JpState : uint8_t { kAscii, kRoman, kKatakana, kLeadByte, kTrailByte, kEscapeStart, kEscape };

constexpr uint8_t kEscape = 0x1B;

}  // namespace

// The stream's end is a step of its own: it may end a pending escape or
// trail byte with an error and hand the end back to the state it falls to.
std::string decodeIso2022Jp(std::string_view bytes) {
    using State = Iso2022JpState;
    std::string out = decoderOutput(bytes);
    State state = State::kAscii;
    State outputState = State::kAscii;
    uint8_t lead = 0;
    // Set by an escape sequence and cleared by any output: two escapes in a
    // row are an error.
    bool outputFlag = false;
    const auto error = [&] { appendCodePointUtf8(out, 0xFFFD); };
    size_t i = 0;
    while (true) {
        const bool atEnd = i == bytes.size();
        const uint8_t byte = atEnd ? 0 : static_cast<uint8_t>(bytes[i]);
        ++i;
        switch (state) {
        case State::kAscii:
        case State::kRoman:
        case State::kKatakana:
        case State::kLeadByte:
            if (atEnd) return out;
            if (byte == kEscape) {
                state = State::kEscapeStart;
                continue;
            }
            outputFlag = false;
            if (state == State::kAscii && byte < 0x80 && byte != 0x0E && byte != 0x0F) {
                out.push_back(static_cast<char>(byte));
            } else if (state == State::kRoman && byte < 0x80 && byte != 0x0E && byte != 0x0F) {
                if (byte == 0x5C) appendCodePointUtf8(out, 0xA5);
                else if (byte == 0x7E) appendCodePointUtf8(out, 0x203E);
                else out.push_back(static_cast<char>(byte));
            } else if (state == State::kKatakana && byte >= 0x21 && byte <= 0x5F) {
                appendCodePointUtf8(out, 0xFF61 - 0x21 + byte);
            } else if (state == State::kLeadByte && byte >= 0x21 && byte <= 0x7E) {
                lead = byte;
                state = State::kTrailByte;
            } else {
                error();
            }
            continue;
        case State::kTrailByte:
            if (byte == kEscape && !atEnd) {
                state = State::kEscapeStart;
                error();
                continue;
            }
            state = State::kLeadByte;
            if (!atEnd && byte >= 0x21 && byte <= 0x7E) {
                const uint16_t codePoint = kIndexJis0208[(lead - 0x21) * 94 + byte - 0x21];
                if (codePoint != 0) {
                    appendCodePointUtf8(out, codePoint);
                    continue;
                }
            }
            if (atEnd) --i;  // the end is read again, in the lead-byte state
            error();
            continue;
        case State::kEscapeStart:
            if (!atEnd && (byte == 0x24 || byte == 0x28)) {
                lead = byte;
                state = State::kEscape;
                continue;
            }
            --i;  // this byte (or the end) is read again
            outputFlag = false;
            state = outputState;
            error();
            continue;
        case State::kEscape: {
            const uint8_t first = lead;
            lead = 0;
            bool known = true;
            State next = State::kAscii;
            if (!atEnd && first == 0x28 && byte == 0x42) next = State::kAscii;
            else if (!atEnd && first == 0x28 && byte == 0x4A) next = State::kRoman;
            else if (!atEnd && first == 0x28 && byte == 0x49) next = State::kKatakana;
            else if (!atEnd && first == 0x24 && (byte == 0x40 || byte == 0x42)) next = State::kLeadByte;
            else known = false;
            if (known) {
                state = outputState = next;
                const bool wasSet = outputFlag;
                outputFlag = true;
                if (wasSet) error();
                continue;
            }
            // The escape's second byte and this byte (or the end) are read again.
            i -= 2;
            outputFlag = false;
            state = outputState;
            error();
            continue;
        }
        }
    }
}

}  // namespace prask::grep

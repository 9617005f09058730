// Turning a file's bytes in one of the supported text encodings into UTF-8
// before it is searched. Decoding never fails: ill-formed input becomes
// U+FFFD, as the WHATWG Encoding Standard's decoders have it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace prask::grep {

// Encoding ids (only the low 6 bits count). Ids 40 to 63 name nothing and
// are read as kAutomatic, the search settings' default.
enum class EncodingId : uint8_t {
    kAutomatic = 0,  // a UTF-16 byte-order mark decides, else the bytes pass
    kNone = 1,       // the bytes pass unchanged
    kUtf8 = 2,       // UTF-8, ill-formed sequences repaired
    kUtf16 = 3,      // the mark decides, little-endian without one
    kUtf16Le = 4,
    kUtf16Be = 5,
    kIbm866 = 6,     // 6 to 32: the single-byte encodings, in table order
    kXMacCyrillic = 32,
    kGb18030 = 33,
    kBig5 = 34,
    kEucJp = 35,
    kIso2022Jp = 36,
    kShiftJis = 37,
    kEucKr = 38,
    kReplacement = 39,
};

// The id a settings byte stands for.
EncodingId encodingIdFromByte(uint8_t byte);

// UTF-8 text that either borrows its bytes (the input, a part of it, or
// static storage) or owns a buffer of its own. Whoever holds it never has to
// work out which: the owned buffer goes with the object.
class Utf8Text {
public:
    static Utf8Text borrowed(std::string_view bytes) { return Utf8Text(bytes); }
    static Utf8Text owned(std::string bytes) { return Utf8Text(std::move(bytes)); }

    std::string_view bytes() const {
        if (const auto* owned = std::get_if<std::string>(&text_)) return *owned;
        return std::get<std::string_view>(text_);
    }
    bool isOwned() const { return std::holds_alternative<std::string>(text_); }

private:
    explicit Utf8Text(std::string_view bytes) : text_(bytes) {}
    explicit Utf8Text(std::string bytes) : text_(std::move(bytes)) {}

    std::variant<std::string_view, std::string> text_;
};

// `bytes` as UTF-8. All-ASCII input, well-formed UTF-8 and input without a
// UTF-16 mark in automatic mode are borrowed, not copied; a borrowed result
// lives as long as `bytes`.
Utf8Text transcodeToUtf8(EncodingId id, std::string_view bytes);

}  // namespace prask::grep

// libFuzzer target for the encoding transcoder. The first byte is the
// encoding id, the rest the file's bytes. Besides crashes and sanitizer
// reports it checks what the search relies on: every decoder's output is
// well-formed UTF-8 of at most three bytes per input byte (plus one U+FFFD),
// and a borrowed result lies inside the input.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "common/utf8.h"
#include "libface/grep/encoding/encoding.h"

namespace {

using namespace prask;

void require(bool condition) {
    if (!condition) std::abort();
}

bool isWellFormedUtf8(std::string_view text) {
    for (uint64_t i = 0; i < text.size();) {
        const auto decoded = decodeCharAt(text, i);
        if (!decoded) return false;
        i += decoded->length;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const grep::EncodingId id = grep::encodingIdFromByte(data[0]);
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const grep::Utf8Text text = grep::transcodeToUtf8(id, bytes);
    const std::string_view out = text.bytes();
    require(out.size() <= 3 * bytes.size() + 3);
    // Automatic and none pass bytes without a UTF-16 mark as they are.
    const bool passes = id == grep::EncodingId::kNone ||
                        (id == grep::EncodingId::kAutomatic && !bytes.starts_with("\xFF\xFE") && !bytes.starts_with("\xFE\xFF"));
    if (!passes) require(isWellFormedUtf8(out));
    if (!text.isOwned() && id != grep::EncodingId::kReplacement) {
        require(out.data() >= bytes.data() && out.data() + out.size() <= bytes.data() + bytes.size());
    }
    return 0;
}

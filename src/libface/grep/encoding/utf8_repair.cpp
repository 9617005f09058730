#include <cstdint>

#include "common/utf8.h"
#include "libface/grep/encoding/legacy_decoders.h"

namespace prask::grep {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// A sequence ends as soon as a byte cannot continue it; the bytes read so
// far are its maximal subpart, one U+FFFD, and that byte starts over.
std::string repairUtf8(std::string_view bytes) {
    std::string out = decoderOutput(bytes);
    for (size_t i = 0; i < bytes.size();) {
        const Utf8Step step = stepUtf8(bytes, i);
        if (step.complete) {
            out.append(bytes.substr(i, step.length));
        } else {
            out += kReplacement;
        }
        i += step.length;
    }
    return out;
}

}  // namespace prask::grep

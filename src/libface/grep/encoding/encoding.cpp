#include "libface/grep/encoding/encoding.h"

#include <emmintrin.h>

#include <cstdint>
#include <utility>

#include "common/utf16.h"
#include "common/utf8.h"
#include "libface/grep/encoding/legacy_decoders.h"

namespace prask::grep {

namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Offset of the first 16-byte block (or tail) holding a byte >= 0x80; the
// size when there is none.
size_t firstNonAsciiBlock(std::string_view bytes) {
    size_t offset = 0;
    for (; offset + 16 <= bytes.size(); offset += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + offset));
        if (_mm_movemask_epi8(block) != 0) return offset;
    }
    for (size_t i = offset; i < bytes.size(); ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) return offset;
    }
    return bytes.size();
}

bool isAllAscii(std::string_view bytes) { return firstNonAsciiBlock(bytes) == bytes.size(); }

// Length of the longest prefix of whole well-formed UTF-8 sequences: the
// offset of the first ill-formed one, or the size when there is none.
size_t wellFormedUtf8Prefix(std::string_view bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        const uint8_t length = utf8SequenceLength(bytes, i);
        if (length == 0) return i;
        i += length;
    }
    return i;
}

// Well-formed UTF-8 is borrowed; anything else is repaired into a copy of
// the whole buffer.
Utf8Text transcodeUtf8(std::string_view bytes) {
    if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
    const size_t from = firstNonAsciiBlock(bytes);
    const size_t wellFormed = from + wellFormedUtf8Prefix(bytes.substr(from));
    if (wellFormed == bytes.size()) return Utf8Text::borrowed(bytes);
    // The prefix ends at a sequence boundary, so repairing from there gives
    // what repairing the whole buffer would.
    std::string out = decoderOutput(bytes);
    out.append(bytes.substr(0, wellFormed));
    out.append(repairUtf8(bytes.substr(wellFormed)));
    return Utf8Text::owned(std::move(out));
}

std::string decodeLegacy(EncodingId id, std::string_view bytes) {
    switch (id) {
    case EncodingId::kGb18030: return decodeGb18030(bytes);
    case EncodingId::kBig5: return decodeBig5(bytes);
    case EncodingId::kEucJp: return decodeEucJp(bytes);
    case EncodingId::kIso2022Jp: return decodeIso2022Jp(bytes);
    case EncodingId::kShiftJis: return decodeShiftJis(bytes);
    case EncodingId::kEucKr: return decodeEucKr(bytes);
    default: {
        const auto table = static_cast<size_t>(id) - static_cast<size_t>(EncodingId::kIbm866);
        return decodeSingleByte(kSingleByteTables[table], bytes);
    }
    }
}

}  // namespace

EncodingId encodingIdFromByte(uint8_t byte) {
    const uint8_t id = byte & 0x3F;
    return id > static_cast<uint8_t>(EncodingId::kReplacement) ? EncodingId::kAutomatic : EncodingId{id};
}

Utf8Text transcodeToUtf8(EncodingId id, std::string_view bytes) {
    // An id cast from an unchecked byte must not reach past the tables.
    id = encodingIdFromByte(static_cast<uint8_t>(id));
    switch (id) {
    case EncodingId::kAutomatic:
        if (bytes.starts_with(kUtf16LeMark)) return Utf8Text::owned(transcodeUtf16(bytes.substr(2), true));
        if (bytes.starts_with(kUtf16BeMark)) return Utf8Text::owned(transcodeUtf16(bytes.substr(2), false));
        if (bytes.starts_with(kUtf8Mark)) bytes.remove_prefix(kUtf8Mark.size());
        return Utf8Text::borrowed(bytes);
    case EncodingId::kNone:
        return Utf8Text::borrowed(bytes);
    case EncodingId::kUtf8:
        return transcodeUtf8(bytes);
    case EncodingId::kUtf16:
        if (bytes.starts_with(kUtf16BeMark)) return Utf8Text::owned(transcodeUtf16(bytes.substr(2), false));
        if (bytes.starts_with(kUtf16LeMark)) bytes.remove_prefix(kUtf16LeMark.size());
        return Utf8Text::owned(transcodeUtf16(bytes, true));
    case EncodingId::kUtf16Le:
        if (bytes.starts_with(kUtf16LeMark)) bytes.remove_prefix(kUtf16LeMark.size());
        return Utf8Text::owned(transcodeUtf16(bytes, true));
    case EncodingId::kUtf16Be:
        if (bytes.starts_with(kUtf16BeMark)) bytes.remove_prefix(kUtf16BeMark.size());
        return Utf8Text::owned(transcodeUtf16(bytes, false));
    case EncodingId::kReplacement:
        return Utf8Text::borrowed(bytes.empty() ? bytes : kReplacement);
    default:
        break;
    }
    // The legacy encodings are ASCII-compatible, except that ISO-2022-JP
    // switches its character set with escape sequences.
    if (isAllAscii(bytes) && (id != EncodingId::kIso2022Jp || !bytes.contains('\x1B'))) {
        return Utf8Text::borrowed(bytes);
    }
    return Utf8Text::owned(decodeLegacy(id, bytes));
}

}  // namespace prask::grep

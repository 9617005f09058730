// The WHATWG Encoding Standard's decoders of the legacy encodings, each run
// over a whole buffer with the end of the stream at its end: every error
// emits U+FFFD, and an ASCII byte that ended a sequence early is decoded
// again. Each returns a new UTF-8 buffer.
#pragma once

#include <string>
#include <string_view>

#include "libface/grep/encoding/encoding_tables.h"

namespace prask::grep {

// Bytes below 0x80 are copied; others take the table's code point, U+FFFD
// where it has none.
std::string decodeSingleByte(const SingleByteTable& table, std::string_view bytes);

std::string decodeGb18030(std::string_view bytes);
std::string decodeBig5(std::string_view bytes);
std::string decodeEucJp(std::string_view bytes);
std::string decodeIso2022Jp(std::string_view bytes);
std::string decodeShiftJis(std::string_view bytes);
std::string decodeEucKr(std::string_view bytes);

// A copy of `bytes` with each maximal subpart of an ill-formed UTF-8 sequence
// replaced by one U+FFFD.
std::string repairUtf8(std::string_view bytes);

// The output buffer of a decoder: room for length + length / 2 + 128 bytes,
// which most inputs never outgrow.
std::string decoderOutput(std::string_view bytes);

}  // namespace prask::grep

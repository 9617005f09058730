// JSON value writers. All JSON in the system is written by hand, without
// spaces; keys and punctuation are appended by the callers, these append the
// two kinds of value that need work.
//
// Escaping: \b \t \n \f \r \" \\, other bytes below 0x20 as \u00xx (lower-case
// hex), every other byte (0x7F and 0x80-0xFF included) unchanged. UTF-8 is not
// checked here: writers of file text make it valid first.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

// Byte at a time. On allocation failure returns OutOfMemory; what was appended
// before the failure stays (a string may lack its closing quote).
Error appendJsonString(std::string& out, std::string_view bytes);

// Same output, for long texts: one reservation, a 16-byte vector scan for the
// bytes that need an escape, one copy per plain run. Allocation failure throws
// std::bad_alloc, which ends the process through the out-of-memory exit.
void appendJsonStringFast(std::string& out, std::string_view bytes);

// Decimal digits, no sign, no leading zeros.
Error appendJsonUint(std::string& out, uint64_t value);

// File text as a JSON string: valid UTF-8 (RFC 3629) is escaped as it is;
// otherwise each byte where no valid sequence starts becomes U+FFFD, so a cut
// three-byte sequence of two bytes gives two of them. Allocation failure
// throws std::bad_alloc.
void appendJsonText(std::string& out, std::string_view text);

// Whether the bytes are valid UTF-8 (RFC 3629: no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool isValidUtf8(std::string_view text);

// The value rounded to the nearest whole number, in decimal without a point.
Error appendJsonFloat(std::string& out, double value);

}  // namespace prask

/*
 * Formats the number on the stack and sends the note out as one diagnostic line.
 */
#include "system/setting_note.h"

#include <charconv>
#include <string>

#include "common/quoted_text.h"
#include "system/diagnostics.h"

namespace prask {

void noteIgnoredSetting(std::string_view name, std::string_view value, std::string_view reason, uint64_t used) {
    // The largest 64-bit value has 20 digits, so to_chars always fits and its error code needs no
    // check.
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, used).ptr;
    const std::string_view number(digits, static_cast<size_t>(end - digits));
    std::string shown;
    emitDiagnostic({"prask: note: ignoring ", name, "=", terminalSafeText(shown, value), " \xE2\x80\x94 ", reason,
                    "; ", number, " is used\n"});
}

}  // namespace prask

/*
 * Chooses the bytes that end a printed line or path; the sv suffix keeps the NUL, which a plain C
 * string would turn into an empty view.
 */
#include "libface/grep/print/printer_state.h"

namespace prask::grep {

std::string_view lineTerminator(const SearchSettings& settings) {
    using namespace std::string_view_literals;
    if (settings.null_data) return "\0"sv;
    return settings.crlf ? "\r\n"sv : "\n"sv;
}

std::string_view pathTerminator(const SearchSettings& settings) {
    using namespace std::string_view_literals;
    if (settings.null) return "\0"sv;
    return lineTerminator(settings);
}

}  // namespace prask::grep

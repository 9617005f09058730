/*
 * Returns a value-initialized FileOutput and reads none of its arguments.
 */
#include "libface/grep/json_lines.h"

namespace prask::grep {

FileOutput printJsonLines(const StandardSearch&, SearchScratch&, JsonStats&, std::string_view, std::string_view) {
    return {};
}

}  // namespace prask::grep

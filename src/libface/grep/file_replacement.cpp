/*
 * Answers each call with an empty-initialised ReplacedBytes, whatever the arguments.
 */
#include "libface/grep/file_replacement.h"

namespace prask::grep {

ReplacedBytes replaceFileBytes(const ReadOptions&, std::string_view, std::string_view, std::string_view) {
    return {};
}

}  // namespace prask::grep

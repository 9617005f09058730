// What the read options make of a file's bytes: the preprocessor's output,
// the decoded content of a compressed file, or the bytes unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "libface/grep/read/read_options.h"

namespace prask::grep {

enum class Replacement : uint8_t {
    Own = 0,       // search the file's own bytes
    Replaced = 1,  // search `bytes` instead
    Ended = 2,     // a failure was reported (preprocessor, decoded-size bound); the file is not searched
};

struct ReplacedBytes {
    Replacement kind = Replacement::Own;
    std::string bytes;
};

// `command_path` is given to external programs and tested for a compressed
// ending; `display_path` is what the preprocessor globs are matched against.
ReplacedBytes replaceFileBytes(const ReadOptions& options, std::string_view bytes, std::string_view command_path,
                               std::string_view display_path);

}  // namespace prask::grep

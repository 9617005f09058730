// How a walk reads a file's bytes before searching them: a preprocessor
// command, decoding of compressed files by name ending, and the encoding the
// bytes are transcoded from. A walk without read options reads files plainly.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace prask::grep {

struct ReadOptions {
    std::optional<std::string> preprocessor;  // the program, not split into words
    std::vector<std::string> preprocessor_include;
    std::vector<std::string> preprocessor_exclude;
    std::atomic<uint8_t>* had_error = nullptr;  // set when a preprocessor failure is reported
    bool search_compressed = false;             // decode by name ending when no preprocessor is set
    uint8_t encoding = 0;                       // handed to transcodeToUtf8 afterwards
};

}  // namespace prask::grep

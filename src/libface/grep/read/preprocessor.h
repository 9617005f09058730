// The preprocessor command: a program of the user's that gets a file on its
// standard input and its path as the one argument, and whose standard output
// is searched in place of the file. Every failure is reported in one line and
// the file is not searched.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "libface/grep/read/file_replacement.h"

namespace prask::grep {

// Runs `program` over the file at `command_path` (relative to the working
// directory). Replaced with its output, or Ended after a report.
ReplacedBytes runPreprocessor(std::string_view program, std::string_view command_path,
                              std::atomic<uint8_t>* had_error);

// "prask: PATH: preprocessor command failed" on the diagnostics channel,
// followed by ": " and the detail without its trailing line feeds when the
// detail is not empty (a detail of line feeds only keeps the ": "). Sets
// `*had_error` when it is given.
void reportPreprocessorFailure(std::atomic<uint8_t>* had_error, std::string_view path, std::string_view detail);

}  // namespace prask::grep

// Runs a program with its standard output on a pseudo-terminal, for behaviour
// that depends on writing to a terminal.
#pragma once

#include <string>
#include <vector>

#include "support/run_program.h"

namespace prask::test {

// As runProgram, but standard output is the slave side of a new
// pseudo-terminal in raw mode, so the bytes written arrive unchanged (no "\n"
// to "\r\n" translation). Standard error is a pipe, as with runProgram.
ProgramResult runProgramOnPty(const std::string& path, const std::vector<std::string>& args,
                              const ProgramOptions& options = {});

ProgramResult runPraskOnPty(const std::vector<std::string>& args, const ProgramOptions& options = {});
ProgramResult runProbeOnPty(const std::vector<std::string>& args, const ProgramOptions& options = {});

}  // namespace prask::test

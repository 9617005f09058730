// Runs a program the way a user would and captures everything it says.
#pragma once

#include <string>
#include <vector>

namespace prask::test {

struct ProgramResult {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or 128 + signal number when killed by a signal
};

struct ProgramOptions {
    std::vector<std::string> env = {};  // NAME=VALUE entries; baseEnv() is added first
    std::string cwd = {};    // empty: the current directory
    std::string input = {};  // bytes sent to standard input
};

// A small, predictable environment: PATH and the sanitizer settings of the
// test run, nothing of the developer's ZODE_ variables.
std::vector<std::string> baseEnv();

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const ProgramOptions& options = {});

// runProgram with the child's standard output on `childOut` (closed here once
// the child has it) and read back from `parentOut` until end of file or a read
// error (a pseudo-terminal master reports EIO once its last slave is closed).
// Both descriptors are taken over, also when the spawn fails.
ProgramResult runProgramWithStdout(const std::string& path, const std::vector<std::string>& args,
                                   const ProgramOptions& options, int childOut, int parentOut);

// The real prask binary and the developer probe, as built with the tests.
ProgramResult runPrask(const std::vector<std::string>& args, const ProgramOptions& options = {});
ProgramResult runProbe(const std::vector<std::string>& args, const ProgramOptions& options = {});

// "/bin/sh -c SCRIPT" with PRASK and PROBE set to the two binaries.
ProgramResult runShell(const std::string& script, const ProgramOptions& options = {});

// The text of a file under tests/ (golden files, fixtures).
std::string readTestFile(const std::string& relativePath);

}  // namespace prask::test

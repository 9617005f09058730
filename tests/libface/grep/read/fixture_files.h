// Fixture files of the read-option tests: made by real programs through a
// shell, read back whole.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs a shell script in `dir`; fails the test when it does not exit 0.
inline void shell(const TempDir& dir, const std::string& script) {
    ProgramResult result = runShell(script, {.cwd = dir.str()});
    ASSERT_EQ(result.status, 0) << script << "\n" << result.err;
}

}  // namespace prask::test

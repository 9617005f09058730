// The processes whose parent is this test process, found through /proc, so a
// test can show that every child it caused was reaped (a zombie counts).
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace prask::test {

inline std::vector<pid_t> childrenOfThisProcess() {
    std::vector<pid_t> children;
    pid_t self = ::getpid();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        std::string name = entry.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "PID (COMM) STATE PPID ...": COMM may hold blanks and parentheses.
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        std::string state;
        pid_t parent = 0;
        rest >> state >> parent;
        if (parent == self) children.push_back(static_cast<pid_t>(std::atol(name.c_str())));
    }
    return children;
}

}  // namespace prask::test

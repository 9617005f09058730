// The lines of a program's output in sorted order, for outputs whose line
// order is not fixed (files printed as workers finish them).
#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace prask::test {

inline std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::sort(lines.begin(), lines.end());
    return lines;
}

}  // namespace prask::test

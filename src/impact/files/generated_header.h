// Whether a file says in its first lines that a tool generated it.
#pragma once

#include <string_view>

namespace prask {

// Reads at most the first 2048 bytes. Lines 1 to 8 are always examined, later
// ones only while no line so far was code (neither blank nor a comment). A line
// is a marker when, after its comment opener, it begins with a known marker
// ("code generated", "@generated", "do not edit", ...) or holds both
// "generated" and "do not edit"; ASCII case is ignored.
bool hasGeneratedHeader(std::string_view body);

}  // namespace prask

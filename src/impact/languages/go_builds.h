// The platforms a Go file is built for, as its name and its build line say:
// a `_GOOS` or `_GOARCH` element before `.go` (and `_test`), and a
// `//go:build` line's expression over the systems and architectures (`unix
// && !darwin`, `linux || windows`), any other tag taken to hold anywhere.
// Two files whose platforms never meet are never built together:
// `os.Symlink` in a `_unix_test.go` never reaches the `Symlink` of
// `file_windows.go`.
#pragma once

#include <cstdint>
#include <string_view>

namespace prask {

// One bit per operating system (low 32 bits) and per architecture (high 32
// bits); every bit set for a file that names none.
uint64_t goBuildPlatforms(std::string_view path, std::string_view body);

}  // namespace prask

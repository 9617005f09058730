// Path joining shared by the walks, the ignore engine, the hyperlink renderer
// and the index store. Paths are byte strings; only lexicalPath normalises.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

// A + "/" + B in a buffer sized exactly. No normalisation: an empty A gives
// "/" + B, and an A that ends in '/' gives a doubled '/'.
Result<std::string> joinPath(std::string_view a, std::string_view b);

// The path in its lexical normal form, read from the bytes alone (no link is
// looked up): empty and "." parts dropped, each ".." taking away the part
// before it (a ".." at the start of a relative path stays, "/.." is "/"),
// no trailing '/'. "./src//" gives "src", "a/../.." gives "..", "src/.." and
// "./" give ".", "//" gives "/"; the empty path stays empty. Throws
// std::bad_alloc.
std::string lexicalPath(std::string_view path);

// `name` inside `parent`: a copy of the name when the parent is empty or ".",
// else joinPath(parent, name).
Result<std::string> joinChildPath(std::string_view parent, std::string_view name);

// The path without one leading "./"; "." becomes the empty path (the working
// directory). Anything else is returned unchanged.
constexpr std::string_view stripDotSlash(std::string_view path) {
    if (path == ".") return {};
    if (path.starts_with("./")) path.remove_prefix(2);
    return path;
}

// True when `prefix` is empty or ".", equals `path`, or is followed in `path`
// by a '/'. Bytes only: "src" is within neither "sr" nor "src/".
constexpr bool isPathWithin(std::string_view path, std::string_view prefix) {
    if (prefix.empty() || prefix == ".") return true;
    if (!path.starts_with(prefix)) return false;
    return path.size() == prefix.size() || path[prefix.size()] == '/';
}

// The folder of a path: the bytes before its last '/', empty for none.
constexpr std::string_view folderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view{} : path.substr(0, slash);
}

}  // namespace prask

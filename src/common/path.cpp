/*
 * Builds paths from bytes without asking the file system. joinChildPath settles the parents that
 * add nothing and leaves the rest to joinPath; both turn a failed allocation into OutOfMemory.
 * lexicalPath stacks the parts that survive, joins them at the end, and lets a failed allocation
 * throw.
 */
#include "common/path.h"

#include <new>
#include <vector>

namespace prask {

Result<std::string> joinPath(std::string_view a, std::string_view b) {
    try {
        std::string joined;
        joined.reserve(a.size() + 1 + b.size());
        joined.append(a);
        joined.push_back('/');
        joined.append(b);
        return joined;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

Result<std::string> joinChildPath(std::string_view parent, std::string_view name) {
    if (parent.empty() || parent == ".") {
        try {
            return std::string(name);
        } catch (const std::bad_alloc&) {
            return fail(Error::OutOfMemory);
        }
    }
    return joinPath(parent, name);
}

std::string lexicalPath(std::string_view path) {
    if (path.empty()) return {};
    const bool absolute = path[0] == '/';
    std::vector<std::string_view> parts;
    size_t at = 0;
    while (at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(at, end - at);
        // Steps past the '/'; after the last part this can be size + 1, which still ends the loop.
        at = end + 1;
        if (part.empty() || part == ".") continue;
        if (part == "..") {
            // A kept ".." is not taken away by the next one: "../.." stays two parts, while
            // "a/../.." drops "a" and keeps one "..".
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
                continue;
            }
            // Nothing stands above the file-system root.
            if (absolute) continue;
        }
        parts.push_back(part);
    }
    std::string normal(absolute ? "/" : "");
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) normal.push_back('/');
        normal.append(parts[i]);
    }
    // No parts and no root are left, as for "src/..".
    if (normal.empty()) normal = ".";
    return normal;
}

}  // namespace prask

#include "common/path.h"

#include <new>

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

}  // namespace prask

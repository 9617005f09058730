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

}  // namespace prask

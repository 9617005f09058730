// One file a search scans: views into the index, valid while the query holds
// the snapshot.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask::libface {

struct SearchFile {
    std::string_view path;
    std::string_view data;
    std::optional<uint64_t> firstNul;
};

}  // namespace prask::libface

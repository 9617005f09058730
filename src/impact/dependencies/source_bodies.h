// The bodies the dependency scan reads: which documents hold source text, and
// the text of each. Over a corpus in memory they are its bodies; over a
// streamed one a fetch reads each again when asked, into a buffer that the
// next fetch may reuse: what the scan keeps of a text, it copies.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "impact/files/file_class.h"

namespace prask {

class SourceBodies {
public:
    using Fetch = std::function<std::string_view(uint32_t document)>;

    // Each document's body when it is source, else an empty text.
    SourceBodies(std::span<const std::string_view> bodies) : bodies_(bodies) {}
    SourceBodies(const std::vector<std::string_view>& bodies) : bodies_(bodies) {}
    // The documents of source paths (isSourcePath); `fetch` gives a text,
    // valid until the next fetch. Nothing is read before it is asked for.
    SourceBodies(std::span<const std::string_view> paths, Fetch fetch) : paths_(paths), fetch_(std::move(fetch)) {}

    size_t size() const { return fetch_ ? paths_.size() : bodies_.size(); }
    bool has(uint32_t document) const { return fetch_ ? isSourcePath(paths_[document]) : !bodies_[document].empty(); }
    std::string_view operator[](uint32_t document) const {
        if (!fetch_) return bodies_[document];
        return has(document) ? fetch_(document) : std::string_view();
    }

private:
    std::span<const std::string_view> bodies_;
    std::span<const std::string_view> paths_;
    Fetch fetch_;
};

}  // namespace prask

#include "corpus/streamed_corpus.h"

#include "corpus/document_reader.h"

namespace prask {

std::optional<std::string_view> StreamedReader::body(uint32_t document) {
    if (!corpus_.kept[document].empty()) return corpus_.kept[document];
    // Documents asked for in path order mostly share a directory with the
    // one before: its descriptor is kept while they do.
    const ListedFile& file = corpus_.files[document];
    if (file.dir != dir_) {
        dir_ = file.dir;
        Result<int> opened = opener_.open(file.dir->root_fd, paths_.below(file.dir->node));
        dir_fd_ = opened ? *opened : -1;
    }
    if (dir_fd_ < 0) return std::nullopt;
    std::optional<std::string_view> body = rereadDocumentInto(dir_fd_, file.name(), corpus_.lengths[document], buffer_);
    if (!body || streamedBodyHash(*body) != corpus_.hashes[document]) return std::nullopt;
    return body;
}

}  // namespace prask

/*
 * Answers from memory, after the first request, what a path's text is and whether it opens as a
 * directory. Both lookups hold one mutex even during file access, so concurrent requests for a
 * path wait instead of repeating it; keyOf relies on that lock when filling cwd_.
 */
#include "corpus/git_file_reads.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/os_error.h"
#include "common/path.h"
#include "corpus/tree_file.h"
#include "system/io_layer.h"

namespace prask {

std::string GitFileReads::keyOf(std::string_view path) {
    if (path.starts_with('/') && io_ != nullptr) {
        if (!cwd_) {
            Result<std::string> real = io_->realPath(".");
            if (!real) throwIfOutOfMemory(real.error());
            // Any other failure is stored as an empty string, so it is not retried and absolute
            // paths keep their spelling.
            cwd_ = real.value_or(std::string());
        }
        if (cwd_->size() > 1 && path.starts_with(*cwd_)) {
            if (path.size() == cwd_->size()) return ".";
            // With cwd_ "/work/app", "/work/app/x" becomes "x", while "/work/apple" fails the '/'
            // test and stays absolute.
            if (path[cwd_->size()] == '/') return std::string(path.substr(cwd_->size() + 1));
        }
    }
    const std::string_view relative = stripDotSlash(path);
    return relative.empty() ? std::string(".") : std::string(relative);
}

std::optional<std::string> GitFileReads::text(std::string_view path, size_t limit) {
    std::lock_guard lock(mutex_);
    std::string key = keyOf(path);
    // One path is always read with the same limit; the key holds it all the same.
    key.push_back('\0');
    key += std::to_string(limit);
    auto found = texts_.find(key);
    // An empty result is stored too, so a path that gave no text is not read again.
    if (found == texts_.end()) found = texts_.emplace(std::move(key), readTreeFile(path, limit)).first;
    return found->second;
}

bool GitFileReads::opensAsDirectory(std::string_view path) {
    std::lock_guard lock(mutex_);
    std::string key = keyOf(path);
    auto found = dirs_.find(key);
    if (found != dirs_.end()) return found->second;
    const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        dirs_.emplace(std::move(key), true);
        return true;
    }
    const Error error = errorFromErrno(errno);
    noteDescriptorShortage(error);
    // A shortage says nothing of the path: it is asked again next time.
    if (!isDescriptorShortage(error)) dirs_.emplace(std::move(key), false);
    return false;
}

}  // namespace prask

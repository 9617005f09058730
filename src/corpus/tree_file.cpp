/*
 * Reads small files whole and sorts the failures: running out of memory throws, a descriptor
 * shortage is recorded for the calling thread, and any other failure just gives nullopt. The
 * record is a single slot that stays set until it is taken. A separate probe tests whether a
 * descriptor can still be had before a file is opened.
 */
#include "corpus/tree_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include <new>
#include <utility>

#include "common/os_error.h"
#include "common/whole_file.h"

namespace prask {
namespace {

// One slot per thread, so a walker takes only shortages met on its own thread; a later one
// overwrites an earlier one.
thread_local Error recordedShortage = Error::None;

}  // namespace

bool isDescriptorShortage(Error error) {
    return error == Error::ProcessFdQuotaExceeded || error == Error::SystemFdQuotaExceeded;
}

void noteDescriptorShortage(Error error) {
    if (isDescriptorShortage(error)) recordedShortage = error;
}

Error takeDescriptorShortage() { return std::exchange(recordedShortage, Error::None); }

std::optional<std::string> readTreeFile(std::string_view path, size_t limit) {
    Result<std::string> text = readWholeFile(std::string(path).c_str(), limit, FileSource::Tree);
    if (!text) {
        throwIfOutOfMemory(text.error());
        noteDescriptorShortage(text.error());
        return std::nullopt;
    }
    return std::move(*text);
}

std::optional<std::string> readTreeFileAt(int dirfd, const char* name, size_t limit) {
    Result<std::string> text = readWholeFileAt(dirfd, name, limit, FileSource::TreeEntry);
    if (!text) {
        throwIfOutOfMemory(text.error());
        noteDescriptorShortage(text.error());
        return std::nullopt;
    }
    return std::move(*text);
}

std::string stringOrThrow(Result<std::string> result) {
    if (!result) throw std::bad_alloc();
    return std::move(*result);
}

void throwIfOutOfMemory(Error error) {
    if (error == Error::OutOfMemory) throw std::bad_alloc();
}

Error makeRoomForOne(int fd, const std::function<bool()>& release) {
    // At most two probes run: a shortage on the first calls `release`, and if that answers true
    // the second probe's shortage is returned.
    for (bool released = false;;) {
        const int probe = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        // The duplicate was only a test; closing it frees the slot for the real open.
        if (probe >= 0) {
            ::close(probe);
            return Error::None;
        }
        const Error error = errorFromErrno(errno);
        if (!isDescriptorShortage(error)) return Error::None;
        if (released || !release()) return error;
        released = true;
    }
}

}  // namespace prask

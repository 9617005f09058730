/*
 * Maps the start of an open file into memory and gives it back: mapFile turns a failed mmap into
 * an error code through mapError, and the MappedFile it returns owns the pages until reset.
 */
#include "common/mapped_file.h"

#include <sys/mman.h>

#include <cerrno>

namespace prask {
namespace {

Error mapError(int errnum) {
    switch (errnum) {
        case EPERM: return Error::PermissionDenied;
        case EAGAIN: return Error::LockedMemoryLimitExceeded;
        case ENOMEM: return Error::OutOfMemory;
        case EACCES:
        case ETXTBSY: return Error::AccessDenied;
        case EEXIST: return Error::MappingAlreadyExists;
        case ENODEV: return Error::MemoryMappingNotSupported;
        case ENFILE: return Error::SystemFdQuotaExceeded;
        case EMFILE: return Error::ProcessFdQuotaExceeded;
        default: return Error::Unexpected;
    }
}

}  // namespace

void MappedFile::reset() {
    // The pointer is cleared afterwards, so a second reset, or the destructor after one, unmaps
    // nothing.
    if (data_ != nullptr) ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

Result<MappedFile> mapFile(int fd, size_t length) {
    void* data = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
    // A zero length ends here too: mmap refuses it with EINVAL, which mapError gives as
    // Unexpected.
    if (data == MAP_FAILED) return fail(mapError(errno));
    return MappedFile(data, length);
}

}  // namespace prask

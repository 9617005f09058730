// A whole file mapped read-only and private; unmapped once, on destruction.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>

#include "common/error.h"

namespace prask {

class MappedFile {
public:
    MappedFile() = default;
    MappedFile(MappedFile&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    MappedFile& operator=(MappedFile&& other) noexcept {
        if (this != &other) {
            reset();
            data_ = std::exchange(other.data_, nullptr);
            size_ = std::exchange(other.size_, 0);
        }
        return *this;
    }
    ~MappedFile() { reset(); }

    std::string_view bytes() const { return {static_cast<const char*>(data_), size_}; }
    size_t size() const { return size_; }
    explicit operator bool() const { return data_ != nullptr; }

    // Unmaps; an unmap failure is ignored (the pages stay, nothing else breaks).
    void reset();

private:
    friend Result<MappedFile> mapFile(int fd, size_t length);
    MappedFile(void* data, size_t size) : data_(data), size_(size) {}

    void* data_ = nullptr;
    size_t size_ = 0;
};

// The first `length` bytes of the open file, from offset 0 (PROT_READ,
// MAP_PRIVATE). The descriptor may be closed afterwards. Errors follow errno:
// EPERM PermissionDenied, EAGAIN LockedMemoryLimitExceeded, ENOMEM OutOfMemory,
// EACCES and ETXTBSY AccessDenied, EEXIST MappingAlreadyExists, ENODEV
// MemoryMappingNotSupported, ENFILE SystemFdQuotaExceeded, EMFILE
// ProcessFdQuotaExceeded, anything else Unexpected.
Result<MappedFile> mapFile(int fd, size_t length);

}  // namespace prask

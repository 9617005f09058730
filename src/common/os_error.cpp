#include "common/os_error.h"

#include <cerrno>

namespace prask {

Error errorFromErrno(int errnum) {
    switch (errnum) {
        case EACCES: return Error::AccessDenied;
        case EPERM: return Error::PermissionDenied;
        case ENOENT: return Error::FileNotFound;
        case ENOTDIR: return Error::NotDir;
        case EISDIR: return Error::IsDir;
        case ELOOP: return Error::SymLinkLoop;
        case ENAMETOOLONG: return Error::NameTooLong;
        case ENOMEM: return Error::OutOfMemory;
        case EPIPE: return Error::BrokenPipe;
        case ENOSPC: return Error::NoSpaceLeft;
        case EMFILE: return Error::ProcessFdQuotaExceeded;
        case ENFILE: return Error::SystemFdQuotaExceeded;
        case EIO: return Error::InputOutput;
        case ETIMEDOUT: return Error::TimedOut;
        default: return Error::Unexpected;
    }
}

}  // namespace prask

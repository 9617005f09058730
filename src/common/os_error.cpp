/*
 * Translates in two steps: errorFromErrno folds an errno value into an Error, and osErrorText
 * turns an Error into words. The number itself is not kept, so the texts carry fixed Linux
 * numbers, and errno values outside the table can no longer be told apart once they are
 * Unexpected.
 */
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

std::string_view osErrorText(Error error) {
    switch (error) {
        // The text is that of EACCES. EPERM becomes PermissionDenied, which has no case here and
        // comes out as its errorName.
        case Error::AccessDenied: return "Permission denied (os error 13)";
        case Error::NameTooLong: return "File name too long (os error 36)";
        case Error::SymLinkLoop: return "Too many levels of symbolic links (os error 40)";
        case Error::FileNotFound: return "No such file or directory (os error 2)";
        case Error::NotDir: return "Not a directory (os error 20)";
        default: return errorName(error);
    }
}

}  // namespace prask

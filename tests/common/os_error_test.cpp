#include "common/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace prask {
namespace {

// The texts of the errors a user can act on are the C library's own message
// followed by " (os error N)"; the C library is the oracle (the tests run in the
// "C" locale, so strerror is English).
TEST(OsErrorText, ActionableErrorsReadAsTheOperatingSystemWordsThem) {
    struct Case {
        int errnum;
        Error error;
    };
    for (const Case& c : {Case{EACCES, Error::AccessDenied}, Case{ENOENT, Error::FileNotFound},
                          Case{ENOTDIR, Error::NotDir}, Case{ELOOP, Error::SymLinkLoop},
                          Case{ENAMETOOLONG, Error::NameTooLong}}) {
        EXPECT_EQ(errorFromErrno(c.errnum), c.error) << c.errnum;
        std::string expected = std::string(std::strerror(c.errnum)) + " (os error " + std::to_string(c.errnum) + ")";
        EXPECT_EQ(osErrorText(c.error), expected);
    }
    EXPECT_EQ(osErrorText(Error::AccessDenied), "Permission denied (os error 13)");
}

TEST(OsErrorText, OtherErrorsGiveTheirNames) {
    EXPECT_EQ(errorFromErrno(EPERM), Error::PermissionDenied);
    EXPECT_EQ(errorFromErrno(EISDIR), Error::IsDir);
    EXPECT_EQ(osErrorText(Error::PermissionDenied), "PermissionDenied");
    EXPECT_EQ(osErrorText(Error::IsDir), "IsDir");
    EXPECT_EQ(osErrorText(Error::StreamTooLong), "StreamTooLong");
    EXPECT_EQ(osErrorText(Error::OutOfMemory), "OutOfMemory");
}

}  // namespace
}  // namespace prask

/*
 * Holds chosen error codes to literal numbers and names, then walks the whole 16-bit range to
 * check that names lead back to their codes.
 */
#include "common/error.h"

#include <gtest/gtest.h>

namespace prask {
namespace {

TEST(ErrorNames, FixedCodesKeepTheirNumbersAndNamesRoundTrip) {
    struct Fixed {
        Error error;
        uint16_t number;
        std::string_view name;
    };
    // The numbers are written out, so inserting or reordering enumerators in a way that shifts one
    // of these codes fails here.
    for (const Fixed& f : {Fixed{Error::Unsupported, 3, "Unsupported"}, Fixed{Error::OutOfMemory, 26, "OutOfMemory"},
                           Fixed{Error::BadPattern, 128, "BadPattern"}, Fixed{Error::Oversized, 134, "Oversized"},
                           Fixed{Error::Corrupt, 148, "Corrupt"}, Fixed{Error::NeedleTooShort, 155, "NeedleTooShort"},
                           Fixed{Error::UnknownKey, 140, "UnknownKey"}, Fixed{Error::EmptyValue, 147, "EmptyValue"}}) {
        EXPECT_EQ(static_cast<uint16_t>(f.error), f.number) << f.name;
        EXPECT_EQ(errorName(f.error), f.name);
        EXPECT_EQ(errorFromName(f.name), f.error);
    }
    // Every code from 0 to 0xFFFF has a name, and a named code maps back to itself.
    for (uint32_t n = 0; n <= 0xFFFF; ++n) {
        auto error = static_cast<Error>(n);
        std::string_view name = errorName(error);
        ASSERT_FALSE(name.empty());
        // "Unexpected" may stand for many codes, so it cannot lead back to one. Two codes sharing
        // another name would fail, because that name maps back to a single code.
        if (name != "Unexpected") {
            EXPECT_EQ(errorFromName(name), error) << name;
        }
    }
}

}  // namespace
}  // namespace prask

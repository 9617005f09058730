/*
 * Checks how failures become the int codes that cross the ABI. One test runs a table of Error
 * values through openResultCode; the other passes guardEntry lambdas that return or throw and
 * compares the int that comes back.
 */
#include "libface/abi/abi_codes.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace prask::libface {
namespace {

// abiOpen's table: pattern-class errors are invalid arguments, running out of
// memory or time an error, every other code a failure of its own.
TEST(OpenResultCode, MapsEveryClassOfError) {
    struct Case {
        Error error;
        int code;
    };
    // The loop below tests just the rows listed, so a new Error value needs its own row.
    const Case cases[] = {
        {Error::Unsupported, -4},      {Error::BadPattern, -4},        {Error::BoundUnsupported, -4},
        {Error::TooManyPatterns, -4},  {Error::PowersetCapHit, -4},    {Error::NeedleTooShort, -4},
        {Error::OutOfMemory, -2},      {Error::TimedOut, -2},          {Error::Exhausted, -2},
        {Error::BudgetExceeded, -2},   {Error::FileNotFound, -3},      {Error::AccessDenied, -3},
        {Error::NotDir, -3},           {Error::NameTooLong, -3},       {Error::SymLinkLoop, -3},
        {Error::Corrupt, -3},          {Error::VersionMismatch, -3},   {Error::GenerationMismatch, -3},
        {Error::Truncated, -3},        {Error::NonCanonical, -3},      {Error::Oversized, -3},
        {Error::ConnClosed, -3},       {Error::UnexpectedFrame, -3},   {Error::StreamTooLong, -3},
        {Error::TooManyLiterals, -3},  {Error::Unexpected, -3},        {Error::InputOutput, -3},
    };
    // EXPECT_EQ doesn't end the loop, so one run reports each wrong row by its error name.
    for (const Case& c : cases) EXPECT_EQ(openResultCode(c.error), c.code) << errorName(c.error);
}

TEST(GuardEntry, NoExceptionLeavesTheBoundary) {
    EXPECT_EQ(guardEntry(-3, [] { return 0; }), 0);
    // Running out of memory overrides the fallback passed first: -3 goes in, -2 comes out, the
    // code OutOfMemory has in the table above.
    EXPECT_EQ(guardEntry(-3, []() -> int { throw std::bad_alloc(); }), -2);
    EXPECT_EQ(guardEntry(-3, []() -> int { throw std::length_error("x"); }), -3);
    // A thrown int doesn't derive from std::exception, so only a catch-all handler stops it; the
    // fallback is -2 here, which shows the result follows the argument.
    EXPECT_EQ(guardEntry(-2, []() -> int { throw 7; }), -2);
}

}  // namespace
}  // namespace prask::libface

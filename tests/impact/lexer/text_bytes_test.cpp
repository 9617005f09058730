#include "impact/lexer/text_bytes.h"

#include <gtest/gtest.h>

#include <string_view>

namespace prask {
namespace {

// The '=' of an assignment at depth 0: as a line reads it, and as a type
// annotation's text reads it (angle brackets nest, a ';' ends the statement).
TEST(TextBytes, FindsTheAssignment) {
    constexpr size_t kNone = std::string_view::npos;
    constexpr AssignmentScan kType{.angle_brackets = true, .stops_at_semicolon = true};
    struct Case {
        std::string_view text;
        AssignmentScan scan;
        size_t at;
    };
    const Case cases[] = {
        {"x = 1", {}, 2},
        {"n := len(a)", {}, 3},
        {"a == b", {}, kNone},
        {"a != b && c <= d || e >= f", {}, kNone},
        {"f(a = 1) = 2", {}, 9},
        {"m[k] = {a = 1}", {}, 5},
        {"(x) => y", {}, kNone},
        {"let n = match v", {}, 6},
        {"f(); x = 1", {}, 7},
        {"f(); x = 1", kType, kNone},
        {" Handler<A, B = C> = (x) =>", kType, 19},
        {" Handler<A, B = C> = (x) =>", {}, 14},
        {" { a: number; b: string } = (x) =>", kType, 26},
        {" Map<K, V>;\nconst g = () =>", kType, kNone},
        {" (a: T) => U = f", kType, 13},
        {"", {}, kNone},
        {"=", {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(findAssignment(c.text, c.scan), c.at) << c.text;
}

}  // namespace
}  // namespace prask

/*
 * Points the diagnostics channel in the global runState at a vector owned by the fixture, so a
 * test can read back what emitPathDiagnostic wrote.
 */
#include "system/path_diagnostic.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/os_error.h"
#include "support/run_program.h"
#include "system/run_state.h"

namespace prask {
namespace {

class PathDiagnostic : public ::testing::Test {
protected:
    void SetUp() override { runState.diagnostics = DiagnosticsChannel{.list = &lines, .mode = DiagnosticsMode::List}; }
    // The channel holds a pointer to lines, which dies with the fixture, so the global is put back
    // to its default first.
    void TearDown() override { runState.diagnostics = DiagnosticsChannel{}; }
    std::vector<std::string> lines;
};

TEST_F(PathDiagnostic, WritesOneLineByteForByte) {
    emitPathDiagnostic("a.ignore", osErrorText(Error::FileNotFound));
    emitPathDiagnostic("big.ignore", osErrorText(Error::StreamTooLong));
    emitPathDiagnostic("d\xff\xfe/x", "t\x80");
    // A control byte would split the line or reach the terminal: such a path
    // is quoted as the text reports quote it.
    emitPathDiagnostic(std::string_view("d\xff/\0x\x1b", 6), "t");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "prask: a.ignore: No such file or directory (os error 2)\n");
    EXPECT_EQ(lines[1], "prask: big.ignore: StreamTooLong\n");
    EXPECT_EQ(lines[2], "prask: d\xff\xfe/x: t\x80\n");
    // The explicit length of 6 carries the path past its NUL byte. Once quoted, 0xff is written as
    // octal \377 too, though the unquoted path in lines[2] keeps it raw.
    EXPECT_EQ(lines[3], "prask: \"d\\377/\\000x\\033\": t\n");
}

TEST_F(PathDiagnostic, DiscardModeWritesNothing) {
    runState.diagnostics.mode = DiagnosticsMode::Discard;
    emitPathDiagnostic("a", "b");
    EXPECT_TRUE(lines.empty());
}

}  // namespace
}  // namespace prask

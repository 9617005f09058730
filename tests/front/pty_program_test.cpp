// The pseudo-terminal runner: standard output is a terminal and its bytes
// arrive untranslated; standard error stays a pipe.
#include <gtest/gtest.h>

#include "support/pty_program.h"

namespace prask::test {
namespace {

TEST(PtyProgram, StdoutIsARawTerminal) {
    const std::string script =
        "if [ -t 1 ]; then printf 'tty\\nline\\r\\n'; else printf 'pipe\\n'; fi; "
        "if [ -t 2 ]; then echo tty >&2; else echo pipe >&2; fi; exit 3";
    ProgramResult onPty = runProgramOnPty("/bin/sh", {"-c", script});
    EXPECT_EQ(onPty.out, "tty\nline\r\n");
    EXPECT_EQ(onPty.err, "pipe\n");
    EXPECT_EQ(onPty.status, 3);
    ProgramResult onPipe = runProgram("/bin/sh", {"-c", script});
    EXPECT_EQ(onPipe.out, "pipe\n");
}

TEST(PtyProgram, LargeOutputIsReadWhole) {
    ProgramResult r = runProgramOnPty("/bin/sh", {"-c", "head -c 300000 /dev/zero | tr '\\0' x"});
    EXPECT_EQ(r.out, std::string(300000, 'x'));
    EXPECT_EQ(r.status, 0);
}

}  // namespace
}  // namespace prask::test

// The child runner: what the child is given, both pipes read together, the
// limits, and a reaped child on every way out.
#include "libface/grep/read/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "live_children.h"

namespace prask::grep {
namespace {

ChildRun runShell(const std::string& script, int stdin_fd = -1, ChildLimits limits = {}) {
    std::vector<std::string> argv{"sh", "-c", script};
    return runChild(argv, stdin_fd, limits);
}

class ChildProcessTest : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(test::childrenOfThisProcess(), std::vector<pid_t>{}); }
};

TEST_F(ChildProcessTest, ChildGetsTheNullDeviceAndNoStrayDescriptor) {
    // A descriptor without close-on-exec, as another thread might hold.
    int stray = ::fcntl(STDERR_FILENO, F_DUPFD, 100);
    ASSERT_GE(stray, 100);
    std::string probe = "readlink /proc/self/fd/0; [ -e /proc/self/fd/" + std::to_string(stray) +
                        " ] && echo stray open || echo stray closed; echo to-err >&2; exit 3";
    ChildRun run = runShell(probe);
    ::close(stray);
    EXPECT_EQ(run.outcome, ChildOutcome::Finished);
    EXPECT_FALSE(run.exited_zero);
    EXPECT_EQ(run.out, "/dev/null\nstray closed\n");
    EXPECT_EQ(run.err, "to-err\n");
}

TEST_F(ChildProcessTest, StandardInputIsTheGivenDescriptor) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ASSERT_EQ(::write(fds[1], "given\n", 6), 6);
    ::close(fds[1]);
    ChildRun run = runShell("cat", fds[0]);
    ::close(fds[0]);
    EXPECT_EQ(run.outcome, ChildOutcome::Finished);
    EXPECT_TRUE(run.exited_zero);
    EXPECT_EQ(run.out, "given\n");
}

// Megabytes on both pipes at once: read one pipe at a time and the child
// stalls on the other once its 64 KiB pipe buffer fills.
TEST_F(ChildProcessTest, BothPipesAreReadTogether) {
    ChildRun run = runShell("head -c 3000000 /dev/zero >&2 & head -c 5000000 /dev/zero; wait", -1,
                            {.stdout_bytes = SIZE_MAX, .stderr_bytes = SIZE_MAX});
    EXPECT_EQ(run.outcome, ChildOutcome::Finished);
    EXPECT_TRUE(run.exited_zero);
    EXPECT_EQ(run.out, std::string(5000000, '\0'));
    EXPECT_EQ(run.err, std::string(3000000, '\0'));
}

// A child past a limit is killed (it would otherwise sleep on) and reaped.
TEST_F(ChildProcessTest, PassingALimitKillsAndReapsTheChild) {
    struct Case {
        const char* script;
        ChildLimits limits;
        ChildOutcome outcome;
    };
    for (const Case& c : {
             Case{"head -c 70000 /dev/zero >&2; exec sleep 600", {}, ChildOutcome::StderrTooLong},
             Case{"head -c 1001 /dev/zero; exec sleep 600", {.stdout_bytes = 1000}, ChildOutcome::StdoutTooLong},
         }) {
        ChildRun run = runShell(c.script, -1, c.limits);
        EXPECT_EQ(run.outcome, c.outcome) << c.script;
        EXPECT_FALSE(run.exited_zero);
        EXPECT_EQ(test::childrenOfThisProcess(), std::vector<pid_t>{}) << c.script;
    }
    // Exactly at a limit is within it.
    ChildRun run = runShell("head -c 1000 /dev/zero", -1, {.stdout_bytes = 1000});
    EXPECT_EQ(run.outcome, ChildOutcome::Finished);
    EXPECT_EQ(run.out.size(), 1000u);
}

TEST_F(ChildProcessTest, ProgramEnds) {
    struct Case {
        const char* script;
        bool exited_zero;
    };
    for (const Case& c : {Case{"exit 0", true}, Case{"exit 1", false}, Case{"kill -9 $$", false},
                          Case{"exec 1>&- 2>&-; exit 0", true}}) {
        ChildRun run = runShell(c.script);
        EXPECT_EQ(run.outcome, ChildOutcome::Finished) << c.script;
        EXPECT_EQ(run.exited_zero, c.exited_zero) << c.script;
    }
}

TEST_F(ChildProcessTest, MissingProgramFailsToSpawn) {
    std::vector<std::string> argv{"prask-no-such-program-here"};
    EXPECT_EQ(runChild(argv, -1, {}).outcome, ChildOutcome::SpawnFailed);
    argv = {"/nonexistent/program"};
    EXPECT_EQ(runChild(argv, -1, {}).outcome, ChildOutcome::SpawnFailed);
}

void onAlarm(int) {}

// Signals arriving while the runner polls, reads and waits are retried
// through, not taken for failures.
TEST_F(ChildProcessTest, InterruptedCallsAreRetried) {
    struct sigaction action{};
    struct sigaction previous{};
    action.sa_handler = onAlarm;  // no SA_RESTART: calls fail with EINTR
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGALRM, &action, &previous), 0);
    itimerval every_ms{{0, 1000}, {0, 1000}};
    ::setitimer(ITIMER_REAL, &every_ms, nullptr);
    ChildRun run = runShell("echo first; sleep 0.3; echo second >&2; sleep 0.2");
    itimerval off{};
    ::setitimer(ITIMER_REAL, &off, nullptr);
    ::sigaction(SIGALRM, &previous, nullptr);
    EXPECT_EQ(run.outcome, ChildOutcome::Finished);
    EXPECT_TRUE(run.exited_zero);
    EXPECT_EQ(run.out, "first\n");
    EXPECT_EQ(run.err, "second\n");
}

}  // namespace
}  // namespace prask::grep

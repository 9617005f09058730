/* Handles opened and closed in any order, on any threads, leave the process
 * as they found it: while one is open SIGPIPE and SIGIO have the library's
 * do-nothing handler (a write to a closed pipe fails instead of ending the
 * host); after the last close the host's own handlers are back. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <signal.h>

#include "c_fixture.h"
#include "prask.h"

enum { kThreads = 8, kRounds = 6 };

static volatile sig_atomic_t host_pipe_calls;

static void host_pipe_handler(int signal_number) {
    (void)signal_number;
    ++host_pipe_calls;
}

static void host_io_handler(int signal_number) { (void)signal_number; }

static void (*handler_of(int signal_number))(int) {
    struct sigaction current;
    sigaction(signal_number, NULL, &current);
    return current.sa_handler;
}

/* Each thread opens two handles and closes them in an order of its own. */
static void *open_and_close(void *arg) {
    const long id = (long)arg;
    const char *const roots[] = {"src"};
    int round;
    for (round = 0; round < kRounds; ++round) {
        EngineHandle *first = NULL;
        EngineHandle *second = NULL;
        CHECK_EQ(abiOpen(roots, 1, &first), 0);
        CHECK(handler_of(SIGPIPE) != host_pipe_handler);
        CHECK_EQ(abiOpen(NULL, 0, &second), 0);
        if ((id + round) % 2 == 0) {
            abiClose(first);
            abiClose(second);
        } else {
            abiClose(second);
            abiClose(first);
        }
    }
    return NULL;
}

/* With a handle open on the main thread, the other threads' handles come and
 * go; the handlers stay the library's throughout. */
static void test_threads_while_held(void) {
    pthread_t threads[kThreads];
    EngineHandle *held = NULL;
    long i;
    CHECK_EQ(abiOpen(NULL, 0, &held), 0);
    for (i = 0; i < kThreads; ++i) pthread_create(&threads[i], NULL, open_and_close, (void *)i);
    for (i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);
    CHECK(handler_of(SIGPIPE) != host_pipe_handler);
    CHECK(handler_of(SIGIO) != host_io_handler);

    /* A write to a pipe without a reader fails with EPIPE; the host's handler
     * does not run. */
    {
        const sig_atomic_t calls = host_pipe_calls;
        int ends[2];
        CHECK_EQ(pipe(ends), 0);
        close(ends[0]);
        CHECK_EQ(write(ends[1], "x", 1), -1);
        CHECK_EQ(errno, EPIPE);
        close(ends[1]);
        CHECK_EQ(host_pipe_calls, calls);
    }
    abiClose(held);
    CHECK(handler_of(SIGPIPE) == host_pipe_handler);
    CHECK(handler_of(SIGIO) == host_io_handler);
}

/* No handle outlives the threads: the last close may be on any of them. */
static void test_threads_alone(void) {
    pthread_t threads[kThreads];
    long i;
    for (i = 0; i < kThreads; ++i) pthread_create(&threads[i], NULL, open_and_close, (void *)(i + 1));
    for (i = 0; i < kThreads; ++i) pthread_join(threads[i], NULL);
    CHECK(handler_of(SIGPIPE) == host_pipe_handler);
    CHECK(handler_of(SIGIO) == host_io_handler);
    {
        const sig_atomic_t calls = host_pipe_calls;
        raise(SIGPIPE);
        CHECK_EQ(host_pipe_calls, calls + 1);
    }
}

int main(void) {
    const char *dir = enter_fixture_tree();
    struct sigaction pipe_action;
    struct sigaction io_action;
    memset(&pipe_action, 0, sizeof pipe_action);
    memset(&io_action, 0, sizeof io_action);
    pipe_action.sa_handler = host_pipe_handler;
    io_action.sa_handler = host_io_handler;
    sigemptyset(&pipe_action.sa_mask);
    sigemptyset(&io_action.sa_mask);
    sigaction(SIGPIPE, &pipe_action, NULL);
    sigaction(SIGIO, &io_action, NULL);

    test_threads_while_held();
    test_threads_alone();
    test_threads_while_held();

    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

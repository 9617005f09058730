/* A collecting search's limits bound its wait for the handle: while another
 * thread sits 1.5 s in a callback of a search on the same handle, a collect
 * with a 50 ms timeout, with its cancel bit set before the call, or with the
 * bit set while it waits, returns well within the callback's time: PRASK_OK
 * and an empty set, as a limit reached returns. Once the other search has
 * ended the handle answers in full. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <time.h>

#include "c_fixture.h"
#include "prask.h"

enum { kFiles = 1000 };

/* The callback's stay and the wait a limited collect may take: generous
 * beside the 50 ms limit, far below the stay. */
static const int64_t kStayNs = 1500000000;
static const int64_t kBoundNs = 200000000;

static int inside; /* the outer search sits in its callback */

static int64_t now_ns(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

static void sleep_ns(int64_t ns) {
    struct timespec pause;
    pause.tv_sec = (time_t)(ns / 1000000000);
    pause.tv_nsec = (long)(ns % 1000000000);
    nanosleep(&pause, NULL);
}

/* Stays in the first hit's callback, then stops the search. */
static int stay(void *user, const Hit *hit) {
    (void)user;
    (void)hit;
    __atomic_store_n(&inside, 1, __ATOMIC_SEQ_CST);
    sleep_ns(kStayNs);
    return 1;
}

static void *search_and_stay(void *handle) {
    SearchOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    CHECK_EQ(abiSearch((EngineHandle *)handle, "needle", 6, &options, stay, NULL), 1);
    return NULL;
}

static void *cancel_later(void *cancel) {
    sleep_ns(50000000);
    __atomic_store_n((uint8_t *)cancel, 1, __ATOMIC_SEQ_CST);
    return NULL;
}

static CollectOptions collect_options(void) {
    CollectOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.pattern = (const uint8_t *)"needle";
    options.pattern_len = 6;
    return options;
}

/* The limit each case sets. */
enum Limit { kTimeout, kCancelledBefore, kCancelledWhileWaiting };

static void check_bounded_wait(EngineHandle *handle, enum Limit limit, const char *name) {
    pthread_t outer;
    pthread_t canceller;
    volatile uint8_t cancel = limit == kCancelledBefore ? 1 : 0;
    CollectOptions options = collect_options();
    ResultSet *set = NULL;
    Hit hit;
    int64_t start;
    int64_t took;
    int waited = 0;
    if (limit == kTimeout) options.timeout_ns = 50000000;
    if (limit != kTimeout) options.cancel = &cancel;

    __atomic_store_n(&inside, 0, __ATOMIC_SEQ_CST);
    CHECK_EQ(pthread_create(&outer, NULL, search_and_stay, handle), 0);
    while (!__atomic_load_n(&inside, __ATOMIC_SEQ_CST) && waited < 60000) {
        sleep_ns(1000000);
        ++waited;
    }
    if (limit == kCancelledWhileWaiting) {
        CHECK_EQ(pthread_create(&canceller, NULL, cancel_later, (void *)&cancel), 0);
    }
    start = now_ns();
    CHECK_EQ(abiSearchCollect(handle, &options, &set), PRASK_OK);
    took = now_ns() - start;
    if (took >= kBoundNs) {
        fprintf(stderr, "%s: the collect returned after %lld ms\n", name, (long long)(took / 1000000));
        __sync_fetch_and_add(&failures, 1);
    }
    CHECK(set != NULL);
    if (set != NULL) {
        CHECK_EQ(abiResultsStatus(set), 0);
        CHECK_EQ(abiResultsNext(set, &hit), PRASK_OK);
        abiResultsFree(set);
    }
    if (limit == kCancelledWhileWaiting) pthread_join(canceller, NULL);
    pthread_join(outer, NULL);
}

int main(void) {
    const char *dir = enter_fixture_tree();
    EngineHandle *handle = NULL;
    CollectOptions options = collect_options();
    ResultSet *set = NULL;
    Hit hit;
    size_t hits = 0;
    char path[64];
    char text[64];
    int i;
    make_dir("many");
    for (i = 0; i < kFiles; ++i) {
        snprintf(path, sizeof path, "many/f%04d.txt", i);
        snprintf(text, sizeof text, "small file %d\nneedle %d\n", i, i);
        write_file(path, text, strlen(text));
    }
    CHECK_EQ(abiOpen(NULL, 0, &handle), 0);

    check_bounded_wait(handle, kTimeout, "a 50 ms timeout");
    check_bounded_wait(handle, kCancelledBefore, "a cancel bit set before the call");
    check_bounded_wait(handle, kCancelledWhileWaiting, "a cancel bit set while it waits");

    /* No one holds the handle now: every file answers. */
    options.timeout_ns = 60000000000ULL;
    CHECK_EQ(abiSearchCollect(handle, &options, &set), PRASK_OK);
    CHECK(set != NULL);
    if (set != NULL) {
        CHECK_EQ(abiResultsStatus(set), 1);
        while (abiResultsNext(set, &hit) == PRASK_FOUND) ++hits;
        CHECK_EQ(hits, kFiles);
        abiResultsFree(set);
    }
    abiClose(handle);
    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

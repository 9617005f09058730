/* Callbacks that search other handles. Two threads, each inside a callback of
 * a search on its own handle, search each other's handle: neither waits
 * forever; each inner search is answered in full or refused, and one of them
 * is answered. A callback that searches a handle no one waits on from a
 * callback gets its whole answer, also when it has to wait for that handle's
 * lock. A watchdog fails the program instead of letting it hang. Also built
 * and run under ThreadSanitizer. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include "c_fixture.h"
#include "c_hits.h"
#include "prask.h"

enum { kWatchdogSeconds = 10 };

/* How a callback asks the other handle: nothing, a search with a callback,
 * or a collecting search. */
enum Inner { kNone, kSearch, kCollect };

static EngineHandle *handles[2];
static struct HitText reference[2]; /* each handle's whole answer */
static pthread_barrier_t inside;    /* both threads are inside their callbacks */

struct Side {
    int own;           /* the handle the outer search runs on */
    enum Inner inner;  /* what its callback asks the other handle */
    int meet;          /* wait at the barrier first */
    int inner_result;  /* the inner call's return code */
    struct HitText inner_hits;
};

static void on_watchdog(int signal_number) {
    static const char message[] = "crossing callbacks: the searches still wait after the watchdog's time\n";
    (void)signal_number;
    if (write(2, message, sizeof message - 1) < 0) _exit(1);
    _exit(1);
}

static SearchOptions search_options(void) {
    SearchOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    return options;
}

static const char kPattern[] = "cross";

/* On the first hit of the outer search: meet the other thread, then ask the
 * other handle, keeping what it answers. Stops the outer search. */
static int ask_other(void *user, const Hit *hit) {
    struct Side *side = (struct Side *)user;
    EngineHandle *other = handles[1 - side->own];
    (void)hit;
    if (side->meet) pthread_barrier_wait(&inside);
    if (side->inner == kSearch) {
        const SearchOptions options = search_options();
        side->inner_result = abiSearch(other, kPattern, sizeof kPattern - 1, &options, record_hit, &side->inner_hits);
    } else if (side->inner == kCollect) {
        CollectOptions options;
        ResultSet *set = NULL;
        memset(&options, 0, sizeof options);
        options.size = sizeof options;
        options.pattern = (const uint8_t *)kPattern;
        options.pattern_len = sizeof kPattern - 1;
        side->inner_result = abiSearchCollect(other, &options, &set);
        if (set != NULL) {
            drain_in_batches(set, &side->inner_hits, 16);
            abiResultsFree(set);
        }
    } else {
        /* Holds its handle a while, waiting on nothing of the library's. */
        const struct timespec pause = {0, 50 * 1000 * 1000};
        nanosleep(&pause, NULL);
    }
    return 1;
}

static void *outer_search(void *arg) {
    struct Side *side = (struct Side *)arg;
    const SearchOptions options = search_options();
    CHECK_EQ(abiSearch(handles[side->own], kPattern, sizeof kPattern - 1, &options, ask_other, side), 1);
    return NULL;
}

/* The inner call was answered with the other handle's whole answer. */
static int answered(const struct Side *side) {
    const int code = side->inner == kSearch ? PRASK_FOUND : PRASK_OK;
    return side->inner_result == code && strcmp(side->inner_hits.lines, reference[1 - side->own].lines) == 0;
}

static void side_init(struct Side *side, int own, enum Inner inner, int meet) {
    side->own = own;
    side->inner = inner;
    side->meet = meet;
    side->inner_result = 99;
    hit_text_init(&side->inner_hits);
}

/* Both threads inside their callbacks before either asks the other handle,
 * so the two inner searches wait for each other's lock unless one gives way. */
static void test_crossing(enum Inner first, enum Inner second) {
    struct Side sides[2];
    pthread_t threads[2];
    int i, refused = 0;
    side_init(&sides[0], 0, first, 1);
    side_init(&sides[1], 1, second, 1);
    pthread_barrier_init(&inside, NULL, 2);
    for (i = 0; i < 2; ++i) pthread_create(&threads[i], NULL, outer_search, &sides[i]);
    for (i = 0; i < 2; ++i) pthread_join(threads[i], NULL);
    pthread_barrier_destroy(&inside);
    for (i = 0; i < 2; ++i) {
        if (sides[i].inner_result == PRASK_REFUSED) {
            CHECK_EQ(sides[i].inner_hits.count, 0);
            ++refused;
        } else {
            CHECK(answered(&sides[i]));
        }
        hit_text_free(&sides[i].inner_hits);
    }
    CHECK(refused < 2);
}

/* No circle: the other handle is free, or held by a thread whose callback
 * waits on nothing of the library's; the inner search waits if it must and
 * gets its whole answer. */
static void test_no_circle(enum Inner inner) {
    struct Side asker, holder;
    pthread_t threads[2];
    side_init(&asker, 0, inner, 0);
    outer_search(&asker);
    CHECK(answered(&asker));
    hit_text_free(&asker.inner_hits);

    side_init(&asker, 0, inner, 1);
    side_init(&holder, 1, kNone, 1);
    pthread_barrier_init(&inside, NULL, 2);
    pthread_create(&threads[0], NULL, outer_search, &asker);
    pthread_create(&threads[1], NULL, outer_search, &holder);
    pthread_join(threads[0], NULL);
    pthread_join(threads[1], NULL);
    pthread_barrier_destroy(&inside);
    CHECK(answered(&asker));
    hit_text_free(&asker.inner_hits);
    hit_text_free(&holder.inner_hits);
}

int main(void) {
    const char *dir = enter_fixture_tree();
    const char *const left[] = {"left"};
    const char *const right[] = {"right"};
    const SearchOptions options = search_options();
    struct sigaction watchdog;
    int i;
    make_dir("left");
    make_dir("right");
    write_file("left/a.txt", "cross left\nplain\n", 17);
    write_file("left/b.txt", "plain\ncross again\n", 18);
    write_file("right/c.txt", "across the right\n", 17);
    CHECK_EQ(abiOpen(left, 1, &handles[0]), 0);
    CHECK_EQ(abiOpen(right, 1, &handles[1]), 0);
    for (i = 0; i < 2; ++i) {
        hit_text_init(&reference[i]);
        CHECK_EQ(abiSearch(handles[i], kPattern, sizeof kPattern - 1, &options, record_hit, &reference[i]), 1);
    }
    CHECK_EQ(reference[0].count, 2);
    CHECK_EQ(reference[1].count, 1);

    memset(&watchdog, 0, sizeof watchdog);
    watchdog.sa_handler = on_watchdog;
    sigaction(SIGALRM, &watchdog, NULL);
    alarm(kWatchdogSeconds);
    test_crossing(kSearch, kSearch);
    test_crossing(kCollect, kCollect);
    test_crossing(kSearch, kCollect);
    test_no_circle(kSearch);
    test_no_circle(kCollect);
    alarm(0);

    for (i = 0; i < 2; ++i) {
        hit_text_free(&reference[i]);
        abiClose(handles[i]);
    }
    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

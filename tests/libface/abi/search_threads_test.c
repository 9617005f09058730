/* Several threads search one handle at once, each through parallel parts,
 * with callbacks and result sets, while another thread cancels a collecting
 * search in flight: every finished search sees the same hits. A search waits
 * for the callback of another one. Also built and run under ThreadSanitizer. */
#define _POSIX_C_SOURCE 200809L

#include <pthread.h>
#include <stdint.h>
#include <time.h>

#include "c_fixture.h"
#include "c_hits.h"
#include "prask.h"

enum { kThreads = 4, kRounds = 3, kFiles = 24, kLines = 2000 };

static EngineHandle *handle;
static struct HitText reference;

static void make_tree(void) {
    char path[64];
    char *text = (char *)malloc(kLines * 32);
    int f, i;
    make_dir("many");
    for (f = 0; f < kFiles; ++f) {
        size_t at = 0;
        for (i = 0; i < kLines; ++i) at += (size_t)sprintf(text + at, i % 5 == 0 ? "%d key_%d\n" : "%d row\n", f, i);
        snprintf(path, sizeof path, "many/f%02d", f);
        write_file(path, text, at);
    }
    free(text);
}

static SearchOptions search_options(void) {
    SearchOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = SEARCH_MAX_COUNT;
    options.max_count = 100;
    options.before_context = 1;
    return options;
}

static CollectOptions collect_options(const volatile uint8_t *cancel) {
    CollectOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = SEARCH_MAX_COUNT;
    options.max_count = 100;
    options.before_context = 1;
    options.pattern = (const uint8_t *)"key_[0-9]+";
    options.pattern_len = 10;
    options.cancel = cancel;
    return options;
}

static void *search_rounds(void *arg) {
    const SearchOptions options = search_options();
    const CollectOptions collect = collect_options(NULL);
    int round;
    (void)arg;
    for (round = 0; round < kRounds; ++round) {
        struct HitText hits, drained;
        ResultSet *set = NULL;
        hit_text_init(&hits);
        hit_text_init(&drained);
        CHECK_EQ(abiSearch(handle, "key_[0-9]+", 10, &options, record_hit, &hits), 1);
        CHECK(strcmp(hits.lines, reference.lines) == 0);
        CHECK_EQ(abiSearchCollect(handle, &collect, &set), 0);
        if (set != NULL) {
            drain_in_batches(set, &drained, 16);
            abiResultsFree(set);
        }
        CHECK(strcmp(drained.lines, reference.lines) == 0);
        hit_text_free(&hits);
        hit_text_free(&drained);
    }
    return NULL;
}

static uint8_t cancel_byte;

static void *cancel_soon(void *arg) {
    const struct timespec pause = {0, 200000};
    (void)arg;
    nanosleep(&pause, NULL);
    __atomic_store_n(&cancel_byte, 1, __ATOMIC_RELAXED);
    return NULL;
}

/* A search cancelled at any point keeps a prefix of the full hits. */
static void *cancelled_search(void *arg) {
    const CollectOptions collect = collect_options(&cancel_byte);
    struct HitText drained;
    ResultSet *set = NULL;
    pthread_t canceller;
    (void)arg;
    hit_text_init(&drained);
    pthread_create(&canceller, NULL, cancel_soon, NULL);
    CHECK_EQ(abiSearchCollect(handle, &collect, &set), 0);
    pthread_join(canceller, NULL);
    if (set != NULL) {
        drain_in_batches(set, &drained, 16);
        abiResultsFree(set);
    }
    CHECK(strncmp(drained.lines, reference.lines, drained.line_text.length) == 0);
    hit_text_free(&drained);
    return NULL;
}

/* A second search, started while the first one's callback runs. */
struct Meanwhile {
    pthread_t thread;
    int result, reported;
};

static int note_report(void *user, const Hit *hit) {
    (void)hit;
    __atomic_store_n(&((struct Meanwhile *)user)->reported, 1, __ATOMIC_RELAXED);
    return 1;
}

static void *search_meanwhile(void *arg) {
    struct Meanwhile *meanwhile = (struct Meanwhile *)arg;
    const SearchOptions options = search_options();
    meanwhile->result = abiSearch(handle, "key_[0-9]+", 10, &options, note_report, meanwhile);
    return NULL;
}

/* Starts the second search, gives it time to report, and stops: while this
 * callback runs the second search must still wait. */
static int start_another(void *user, const Hit *hit) {
    struct Meanwhile *meanwhile = (struct Meanwhile *)user;
    const struct timespec pause = {0, 100000000};
    (void)hit;
    CHECK_EQ(pthread_create(&meanwhile->thread, NULL, search_meanwhile, meanwhile), 0);
    nanosleep(&pause, NULL);
    CHECK_EQ(__atomic_load_n(&meanwhile->reported, __ATOMIC_RELAXED), 0);
    return 1;
}

/* A search waits for the searches running on its handle, their callbacks
 * included, and then answers. */
static void test_search_waits_for_a_callback(void) {
    const SearchOptions options = search_options();
    struct Meanwhile meanwhile;
    memset(&meanwhile, 0, sizeof meanwhile);
    CHECK_EQ(abiSearch(handle, "key_[0-9]+", 10, &options, start_another, &meanwhile), 1);
    pthread_join(meanwhile.thread, NULL);
    CHECK_EQ(meanwhile.result, 1);
    CHECK_EQ(meanwhile.reported, 1);
}

int main(void) {
    const char *dir = enter_fixture_tree();
    const char *const roots[] = {"many"};
    const SearchOptions options = search_options();
    pthread_t threads[kThreads + 1];
    int i;
    make_tree();
    CHECK_EQ(abiOpen(roots, 1, &handle), 0);
    hit_text_init(&reference);
    CHECK_EQ(abiSearch(handle, "key_[0-9]+", 10, &options, record_hit, &reference), 1);
    CHECK(reference.count > 1000);
    for (i = 0; i < kThreads; ++i) pthread_create(&threads[i], NULL, search_rounds, NULL);
    pthread_create(&threads[kThreads], NULL, cancelled_search, NULL);
    for (i = 0; i <= kThreads; ++i) pthread_join(threads[i], NULL);
    test_search_waits_for_a_callback();
    hit_text_free(&reference);
    abiClose(handle);
    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

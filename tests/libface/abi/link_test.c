/* libprask.so as a C99 program linked against it uses it: the record
 * layouts, abiVersion, abiTrigrams, abiOpen and abiClose over fixture trees,
 * the codes of abiOpen's refusals and abiQueryKind's validation. */
#define _POSIX_C_SOURCE 200809L

#include <stddef.h>
#include <stdint.h>

#include "c_fixture.h"
#include "prask.h"

/* The layouts are part of the interface: what C sees must be what the
 * library was built with. */
_Static_assert(sizeof(SearchOptions) == 32, "SearchOptions size");
_Static_assert(offsetof(SearchOptions, flags) == 4, "SearchOptions.flags");
_Static_assert(offsetof(SearchOptions, max_count) == 8, "SearchOptions.max_count");
_Static_assert(offsetof(SearchOptions, before_context) == 16, "SearchOptions.before_context");
_Static_assert(offsetof(SearchOptions, after_context) == 24, "SearchOptions.after_context");
_Static_assert(sizeof(Hit) == 64, "Hit size");
_Static_assert(offsetof(Hit, path_len) == 8, "Hit.path_len");
_Static_assert(offsetof(Hit, line_number) == 16, "Hit.line_number");
_Static_assert(offsetof(Hit, line) == 24, "Hit.line");
_Static_assert(offsetof(Hit, line_len) == 32, "Hit.line_len");
_Static_assert(offsetof(Hit, spans) == 40, "Hit.spans");
_Static_assert(offsetof(Hit, span_count) == 48, "Hit.span_count");
_Static_assert(offsetof(Hit, is_context) == 56, "Hit.is_context");
_Static_assert(sizeof(HitSpan) == 32, "HitSpan size");
_Static_assert(offsetof(HitSpan, len) == 8, "HitSpan.len");
_Static_assert(offsetof(HitSpan, start) == 16, "HitSpan.start");
_Static_assert(offsetof(HitSpan, end) == 24, "HitSpan.end");
_Static_assert(sizeof(CollectOptions) == 72, "CollectOptions size");
_Static_assert(offsetof(CollectOptions, flags) == 4, "CollectOptions.flags");
_Static_assert(offsetof(CollectOptions, max_count) == 8, "CollectOptions.max_count");
_Static_assert(offsetof(CollectOptions, before_context) == 16, "CollectOptions.before_context");
_Static_assert(offsetof(CollectOptions, after_context) == 24, "CollectOptions.after_context");
_Static_assert(offsetof(CollectOptions, pattern) == 32, "CollectOptions.pattern");
_Static_assert(offsetof(CollectOptions, pattern_len) == 40, "CollectOptions.pattern_len");
_Static_assert(offsetof(CollectOptions, timeout_ns) == 48, "CollectOptions.timeout_ns");
_Static_assert(offsetof(CollectOptions, max_hits) == 56, "CollectOptions.max_hits");
_Static_assert(offsetof(CollectOptions, cancel) == 64, "CollectOptions.cancel");

static void test_trigrams(void) {
    uint32_t keys[16];
    const uint32_t untouched = 0xdeadbeef;
    size_t i;
    for (i = 0; i < 16; ++i) keys[i] = untouched;

    /* Fewer than three bytes: no key, nothing written. */
    CHECK_EQ(abiTrigrams("ab", 2, keys), 0);
    CHECK_EQ(abiTrigrams("", 0, keys), 0);
    CHECK_EQ(keys[0], untouched);

    CHECK_EQ(abiTrigrams("abc", 3, keys), 1);
    CHECK_EQ(keys[0], 0x616263);

    /* Both keys of a b a b, ascending: a b a before b a b. */
    CHECK_EQ(abiTrigrams("abab", 4, keys), 2);
    CHECK_EQ(keys[0], 0x616261);
    CHECK_EQ(keys[1], 0x626162);

    /* Four equal bytes have one distinct key. */
    CHECK_EQ(abiTrigrams("zzzz", 4, keys), 1);
    CHECK_EQ(keys[0], 0x7a7a7a);

    /* Unsorted windows with repeats: c b a c b a -> cba, bac, acb, cba. High
     * bytes are unsigned: 0xff 0x00 0x80 is 0xff0080. */
    CHECK_EQ(abiTrigrams("cbacba", 6, keys), 3);
    CHECK_EQ(keys[0], 0x616362);
    CHECK_EQ(keys[1], 0x626163);
    CHECK_EQ(keys[2], 0x636261);
    CHECK_EQ(abiTrigrams("\xff\x00\x80\xff", 4, keys), 2);
    CHECK_EQ(keys[0], 0x0080ff);
    CHECK_EQ(keys[1], 0xff0080);

    /* Exactly len - 2 slots are used, never more. */
    for (i = 0; i < 16; ++i) keys[i] = untouched;
    CHECK_EQ(abiTrigrams("abcdefg", 7, keys), 5);
    CHECK_EQ(keys[4], 0x656667);
    CHECK_EQ(keys[5], untouched);

    /* A count, not a code: missing buffers write nothing and give 0. */
    CHECK_EQ(abiTrigrams(NULL, 5, keys), 0);
    CHECK_EQ(abiTrigrams("abcde", 5, NULL), 0);
}

static SearchOptions options_of(uint32_t size, uint32_t flags) {
    SearchOptions options;
    memset(&options, 0, sizeof options);
    options.size = size;
    options.flags = flags;
    return options;
}

static void test_query_kind(EngineHandle *handle) {
    void *out = &out;
    void *const before = out;
    const SearchOptions good = options_of(32, 0x1ff);
    const SearchOptions bad_flags = options_of(32, 0x200);
    const SearchOptions size31 = options_of(31, 0);
    const SearchOptions size33 = options_of(33, 0);

    /* The reserved kind with valid arguments is refused and stores nothing. */
    CHECK_EQ(abiQueryKind(handle, 17, &good, NULL, &out), -1);
    CHECK(out == before);
    CHECK_EQ(abiQueryKind(handle, 17, &good, &good, &out), -1); /* reserved is never read */

    CHECK_EQ(abiQueryKind(handle, 16, &good, NULL, &out), -4);
    CHECK_EQ(abiQueryKind(handle, 1, &good, NULL, &out), -4);
    CHECK_EQ(abiQueryKind(handle, 0, &good, NULL, &out), -4);
    CHECK_EQ(abiQueryKind(handle, 18, &good, NULL, &out), -4);
    CHECK_EQ(abiQueryKind(handle, 17, &bad_flags, NULL, &out), -4);
    CHECK_EQ(abiQueryKind(handle, 17, &size31, NULL, &out), -4);
    CHECK_EQ(abiQueryKind(handle, 17, &size33, NULL, &out), -4);
    CHECK_EQ(abiQueryKind(handle, 17, NULL, NULL, &out), -4);
    CHECK_EQ(abiQueryKind(handle, 17, &good, NULL, NULL), -4);
    CHECK_EQ(abiQueryKind(NULL, 17, &good, NULL, &out), -4);
    CHECK(out == before);
}

/* Runs abiOpen with standard error sent to a file and checks that nothing
 * reached it: the library's diagnostics go nowhere. */
static int open_quietly(const char *const *roots, size_t n_roots, EngineHandle **out) {
    FILE *sink = tmpfile();
    int saved = dup(2);
    int code;
    long written;
    if (sink == NULL || saved < 0) exit(2);
    fflush(stderr);
    dup2(fileno(sink), 2);
    code = abiOpen(roots, n_roots, out);
    dup2(saved, 2);
    close(saved);
    fseek(sink, 0, SEEK_END);
    written = ftell(sink);
    fclose(sink);
    CHECK_EQ(written, 0);
    return code;
}

static void test_open_and_close(void) {
    const char *const tree[] = {"."};
    const char *const two[] = {"src", "README"};
    const char *const nested[] = {"src", "src/lib", "src"};
    const char *const missing[] = {"no-such-dir", "src"};
    const char *absolute[1] = {NULL};
    char here[4096];
    EngineHandle *handle = NULL;
    EngineHandle *second = NULL;

    CHECK_EQ(open_quietly(tree, 1, &handle), 0);
    CHECK(handle != NULL);
    test_query_kind(handle);
    abiClose(handle);

    /* No root: the working directory. */
    handle = NULL;
    CHECK_EQ(open_quietly(NULL, 0, &handle), 0);
    CHECK(handle != NULL);

    /* Handles are independent: a second one over other roots, closed first. */
    CHECK_EQ(open_quietly(two, 2, &second), 0);
    CHECK(second != NULL && second != handle);
    abiClose(second);
    abiClose(handle);

    handle = NULL;
    CHECK_EQ(open_quietly(nested, 3, &handle), 0);
    abiClose(handle);

    /* A root that does not exist is a diagnostic (discarded), not an error. */
    handle = NULL;
    CHECK_EQ(open_quietly(missing, 2, &handle), 0);
    CHECK(handle != NULL);
    abiClose(handle);

    CHECK(getcwd(here, sizeof here) != NULL);
    absolute[0] = here;
    handle = NULL;
    CHECK_EQ(open_quietly(absolute, 1, &handle), 0);
    abiClose(handle);

    abiClose(NULL);
}

static void test_open_refusals(void) {
    const char *const tree[] = {"."};
    const char *const with_null[] = {".", NULL};
    EngineHandle *const sentinel = (EngineHandle *)&failures;
    EngineHandle *handle = sentinel;

    /* Null required pointers. */
    CHECK_EQ(abiOpen(tree, 1, NULL), -4);
    CHECK_EQ(abiOpen(NULL, 1, &handle), -4);
    CHECK_EQ(abiOpen(with_null, 2, &handle), -4);
    /* A root count whose table cannot exist is treated as running out of memory. */
    CHECK_EQ(abiOpen(tree, (size_t)1 << 60, &handle), -2);
    CHECK_EQ(abiOpen(tree, SIZE_MAX, &handle), -2);
    /* Failures store nothing. */
    CHECK(handle == sentinel);
}

/* The options records are checked before anything else. */
static void test_search_validation(void) {
    EngineHandle *handle = NULL;
    ResultSet *set = (ResultSet *)&handle;
    CollectOptions collect;
    Hit hit;
    size_t n = 7;
    SearchOptions options = options_of(32, 0x100);
    CHECK_EQ(abiOpen(NULL, 0, &handle), 0);
    CHECK_EQ(abiSearch(handle, "x", 1, NULL, NULL, NULL), -4);
    CHECK_EQ(abiSearch(handle, "x", 1, &options, NULL, NULL), -4);
    options = options_of(31, 0);
    CHECK_EQ(abiSearch(handle, "x", 1, &options, NULL, NULL), -4);
    options = options_of(33, 0);
    CHECK_EQ(abiSearch(handle, "x", 1, &options, NULL, NULL), -4);
    options = options_of(32, 0);
    CHECK_EQ(abiSearch(handle, NULL, 3, &options, NULL, NULL), -4);
    /* A limit of 0 matching lines answers at once, without the callback. */
    options = options_of(32, SEARCH_MAX_COUNT);
    options.max_count = 0;
    CHECK_EQ(abiSearch(handle, "x", 1, &options, NULL, NULL), 0);

    memset(&collect, 0, sizeof collect);
    collect.size = 72;
    CHECK_EQ(abiSearchCollect(handle, &collect, NULL), -4);
    CHECK_EQ(abiSearchCollect(handle, NULL, &set), -4);
    collect.size = 71;
    CHECK_EQ(abiSearchCollect(handle, &collect, &set), -4);
    collect.size = 72;
    collect.flags = 0x100;
    CHECK_EQ(abiSearchCollect(handle, &collect, &set), -4);
    collect.flags = 0;
    collect.pattern_len = 3;
    CHECK_EQ(abiSearchCollect(handle, &collect, &set), -4);
    CHECK(set == (ResultSet *)&handle);

    /* max_count 0: an empty set that matched nothing. */
    collect.pattern_len = 0;
    collect.flags = SEARCH_MAX_COUNT;
    CHECK_EQ(abiSearchCollect(handle, &collect, &set), 0);
    CHECK_EQ(abiResultsStatus(set), 0);
    CHECK_EQ(abiResultsNext(set, NULL), -4);
    CHECK_EQ(abiResultsNext(set, &hit), 0);
    CHECK_EQ(abiResultsNextBatch(set, &hit, 1, NULL), -4);
    CHECK_EQ(abiResultsNextBatch(set, NULL, 0, &n), 0);
    CHECK_EQ(n, 0);
    CHECK_EQ(abiResultsNextBatch(set, NULL, 1, &n), -4);
    CHECK_EQ(abiResultsNextBatch(set, &hit, 1, &n), 0);
    abiResultsFree(set);
    abiClose(handle);
}

int main(void) {
    const char *dir = enter_fixture_tree();
    CHECK_EQ(abiVersion(), 2);
    CHECK_EQ(abiVersion(), PRASK_ABI_VERSION);
    test_trigrams();
    test_open_refusals();
    test_open_and_close();
    test_search_validation();
    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

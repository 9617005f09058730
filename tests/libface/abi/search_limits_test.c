/* Searches through the library beyond the plain lines: large selections
 * scanned in parallel parts give what one processor gives; result-set limits
 * (max_hits, the cancel byte, timeout_ns); a callback that stops, or that
 * calls back into its own handle; refusals; smart case beyond ASCII; the
 * context collector's limits; files gone or unreachable after the open, a
 * missing root and a file root; the binary sniff. */
#define _GNU_SOURCE

#include <pwd.h>
#include <sched.h>
#include <stdint.h>
#include <sys/wait.h>

#include "c_fixture.h"
#include "c_hits.h"
#include "prask.h"

enum { kBigFiles = 40, kBigLines = 800 };

static void write_text(const char *path, const char *text) { write_file(path, text, strlen(text)); }

/* 40 files of about 20 KiB each: over the size that splits a selection. */
static void make_big_tree(void) {
    char path[64];
    char *text = (char *)malloc(kBigLines * 32);
    int f, i;
    make_dir("big");
    for (f = 0; f < kBigFiles; ++f) {
        size_t at = 0;
        for (i = 0; i < kBigLines; ++i) {
            at += (size_t)sprintf(text + at, i % 7 == f % 7 ? "%d foo_%d bar\n" : "%d line %d\n", f, i);
        }
        snprintf(path, sizeof path, "big/f%02d.txt", f);
        write_file(path, text, at);
    }
    free(text);
}

static SearchOptions search_options(uint32_t flags) {
    SearchOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = flags;
    return options;
}

static CollectOptions collect_options(const char *pattern, uint32_t flags) {
    CollectOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = flags;
    options.pattern = (const uint8_t *)pattern;
    options.pattern_len = strlen(pattern);
    return options;
}

static void search_text(EngineHandle *handle, const char *pattern, const SearchOptions *options,
                        struct HitText *hits) {
    hit_text_init(hits);
    CHECK_EQ(abiSearch(handle, pattern, strlen(pattern), options, record_hit, hits), 1);
}

static void collect_text(EngineHandle *handle, const CollectOptions *options, struct HitText *hits) {
    ResultSet *set = NULL;
    hit_text_init(hits);
    CHECK_EQ(abiSearchCollect(handle, options, &set), 0);
    if (set == NULL) return;
    drain_in_batches(set, hits, 16);
    abiResultsFree(set);
}

/* The same hits in the same order with one processor as with all of them. */
static void test_one_cpu_as_many(EngineHandle *handle) {
    static const char *const patterns[] = {"foo_[0-9]+", "3 line", "bar"};
    const SearchOptions plain = search_options(0);
    SearchOptions context = search_options(SEARCH_MAX_COUNT);
    cpu_set_t all, one;
    size_t p;
    context.max_count = 3;
    context.before_context = 1;
    context.after_context = 2;
    if (sched_getaffinity(0, sizeof all, &all) != 0 || CPU_COUNT(&all) < 2) {
        fprintf(stderr, "one processor only: the parallel parts are not compared\n");
    }
    for (p = 0; p < sizeof patterns / sizeof patterns[0]; ++p) {
        struct HitText many, single, many_context, single_context, collected;
        const CollectOptions collect = collect_options(patterns[p], 0);
        int cpu;
        search_text(handle, patterns[p], &plain, &many);
        search_text(handle, patterns[p], &context, &many_context);
        collect_text(handle, &collect, &collected);
        CPU_ZERO(&one);
        for (cpu = 0; cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &all); ++cpu) {
        }
        CPU_SET(cpu, &one);
        CHECK_EQ(sched_setaffinity(0, sizeof one, &one), 0);
        search_text(handle, patterns[p], &plain, &single);
        search_text(handle, patterns[p], &context, &single_context);
        CHECK_EQ(sched_setaffinity(0, sizeof all, &all), 0);
        CHECK(many.count > 100);
        CHECK(strcmp(many.lines, single.lines) == 0);
        CHECK(strcmp(many.spans, single.spans) == 0);
        CHECK(strcmp(many_context.lines, single_context.lines) == 0);
        CHECK(strcmp(collected.lines, many.lines) == 0);
        hit_text_free(&many);
        hit_text_free(&single);
        hit_text_free(&many_context);
        hit_text_free(&single_context);
        hit_text_free(&collected);
    }
}

struct FirstLines {
    struct HitText hits;
    unsigned long stop_after;
};

static int record_until(void *user, const Hit *hit) {
    struct FirstLines *first = (struct FirstLines *)user;
    record_hit(&first->hits, hit);
    return first->hits.count >= first->stop_after;
}

/* A callback that says stop gets no further hit, and the search answers 1. */
static void test_callback_stops(EngineHandle *handle) {
    const SearchOptions options = search_options(0);
    struct FirstLines first;
    struct HitText all;
    search_text(handle, "foo", &options, &all);
    hit_text_init(&first.hits);
    first.stop_after = 1;
    CHECK_EQ(abiSearch(handle, "foo", 3, &options, record_until, &first), 1);
    CHECK_EQ(first.hits.count, 1);
    CHECK(strncmp(first.hits.lines, all.lines, first.hits.line_text.length) == 0);
    hit_text_free(&first.hits);
    hit_text_free(&all);
}

/* max_hits keeps the first hits in order, also from parallel parts. */
static void test_max_hits(EngineHandle *handle, const char *pattern, uint64_t max_hits) {
    CollectOptions options = collect_options(pattern, 0);
    struct HitText all, kept;
    ResultSet *set = NULL;
    const SearchOptions plain = search_options(0);
    search_text(handle, pattern, &plain, &all);
    options.max_hits = max_hits;
    hit_text_init(&kept);
    CHECK_EQ(abiSearchCollect(handle, &options, &set), 0);
    if (set != NULL) {
        CHECK_EQ(abiResultsStatus(set), 1);
        drain_in_batches(set, &kept, 16);
        abiResultsFree(set);
    }
    CHECK_EQ(kept.count, max_hits);
    CHECK(strncmp(kept.lines, all.lines, kept.line_text.length) == 0);
    hit_text_free(&all);
    hit_text_free(&kept);
}

/* A cancel byte set before the call selects nothing; a deadline that has
 * passed by the first reported line keeps nothing, yet something was found. */
static void test_cancel_and_timeout(EngineHandle *small, EngineHandle *big) {
    volatile uint8_t cancel = 1;
    CollectOptions options = collect_options("foo", 0);
    struct HitText kept;
    ResultSet *set = NULL;
    options.cancel = &cancel;
    CHECK_EQ(abiSearchCollect(big, &options, &set), 0);
    CHECK_EQ(abiResultsStatus(set), 0);
    hit_text_init(&kept);
    drain_in_batches(set, &kept, 4);
    CHECK_EQ(kept.count, 0);
    abiResultsFree(set);
    hit_text_free(&kept);
    /* Bits other than bit 0 do not cancel. */
    cancel = 2;
    collect_text(big, &options, &kept);
    CHECK(kept.count > 100);
    hit_text_free(&kept);

    options.cancel = NULL;
    options.timeout_ns = 1;
    hit_text_init(&kept);
    CHECK_EQ(abiSearchCollect(small, &options, &set), 0);
    CHECK_EQ(abiResultsStatus(set), 1);
    drain_in_batches(set, &kept, 4);
    CHECK_EQ(kept.count, 0);
    abiResultsFree(set);
    /* Parallel parts stop between files once the deadline has passed. */
    CHECK_EQ(abiSearchCollect(big, &options, &set), 0);
    drain_in_batches(set, &kept, 4);
    CHECK_EQ(kept.count, 0);
    abiResultsFree(set);
    hit_text_free(&kept);
}

struct Reentry {
    EngineHandle *self, *other;
    int search, collect, other_search;
    unsigned long calls;
};

static int count_hit(void *user, const Hit *hit) {
    (void)hit;
    ++*(unsigned long *)user;
    return 0;
}

/* Searching or closing its own handle from a callback is refused (-4; the
 * close does nothing); another handle can be searched. */
static int reenter(void *user, const Hit *hit) {
    struct Reentry *r = (struct Reentry *)user;
    const SearchOptions options = search_options(0);
    const CollectOptions collect = collect_options("foo", 0);
    ResultSet *set = NULL;
    unsigned long inner = 0;
    (void)hit;
    if (r->calls++ > 0) return 0;
    r->search = abiSearch(r->self, "foo", 3, &options, count_hit, &inner);
    r->collect = abiSearchCollect(r->self, &collect, &set);
    abiClose(r->self);
    r->other_search = abiSearch(r->other, "foo", 3, &options, count_hit, &inner);
    return 0;
}

static void test_reentry(EngineHandle *small, EngineHandle *big) {
    const SearchOptions options = search_options(0);
    struct Reentry r = {small, big, 0, 0, 0, 0};
    unsigned long count = 0;
    CHECK_EQ(abiSearch(small, "foo", 3, &options, reenter, &r), 1);
    CHECK_EQ(r.search, -4);
    CHECK_EQ(r.collect, -4);
    CHECK_EQ(r.other_search, 1);
    CHECK(r.calls > 1);
    /* The handle is still open and usable. */
    CHECK_EQ(abiSearch(small, "foo", 3, &options, count_hit, &count), 1);
    CHECK_EQ(count, r.calls);
}

/* A pattern the matcher builder declines is a refusal. */
static void test_refusals(EngineHandle *handle) {
    static const char *const declined[] = {"(a)\\1", "(?=foo)", "foo(?<!x)"};
    const SearchOptions options = search_options(0);
    size_t i;
    for (i = 0; i < sizeof declined / sizeof declined[0]; ++i) {
        CollectOptions collect = collect_options(declined[i], 0);
        ResultSet *set = (ResultSet *)&collect;
        CHECK_EQ(abiSearch(handle, declined[i], strlen(declined[i]), &options, record_hit, NULL), -1);
        CHECK_EQ(abiSearchCollect(handle, &collect, &set), -1);
        CHECK(set == (ResultSet *)&collect);
    }
}

static unsigned long count_lines(EngineHandle *handle, const char *pattern, uint32_t flags) {
    const SearchOptions options = search_options(flags);
    unsigned long count = 0;
    CHECK(abiSearch(handle, pattern, strlen(pattern), &options, count_hit, &count) >= 0);
    return count;
}

/* Smart case: an upper-case letter beyond ASCII (Lu, or title case Lt) makes
 * the search case-sensitive. The file holds "Σx", "σx", "ǅx", "ǆx". */
static void test_smart_case(EngineHandle *handle) {
    CHECK_EQ(count_lines(handle, "σx", SEARCH_SMART_CASE), 2);
    CHECK_EQ(count_lines(handle, "Σx", SEARCH_SMART_CASE), 1);
    CHECK_EQ(count_lines(handle, "ǆx", SEARCH_SMART_CASE), 2);
    CHECK_EQ(count_lines(handle, "ǅx", SEARCH_SMART_CASE), 1);
    /* A null pattern of length 0 is the empty pattern: every line. */
    {
        const SearchOptions options = search_options(0);
        unsigned long count = 0;
        CHECK_EQ(abiSearch(handle, NULL, 0, &options, count_hit, &count), 1);
        CHECK_EQ(count, count_lines(handle, "", SEARCH_FIXED_STRINGS));
        CHECK_EQ(count, 3 + 4 + 6 + 4 + 2);
    }
    /* Ignore case wins over smart case. */
    CHECK_EQ(count_lines(handle, "ǅx", SEARCH_SMART_CASE | SEARCH_IGNORE_CASE), 2);
}

/* After the limit, a matching line within the after-window is still a
 * matching line, even with the largest window; with lines M M x M, limit 1
 * and two lines after, the fourth line is not reported. */
static void test_context_after_limit(EngineHandle *handle) {
    SearchOptions options = search_options(SEARCH_MAX_COUNT);
    struct HitText hits;
    options.max_count = 1;
    options.after_context = UINT64_MAX;
    search_text(handle, "M", &options, &hits);
    CHECK(strcmp(hits.lines, "ctx/huge:2:M\nctx/huge-3-x\nctx/huge:4:M\nctx/huge-5-x\nctx/huge:6:M\n"
                             "ctx/mmxm:1:M\nctx/mmxm:2:M\nctx/mmxm-3-x\nctx/mmxm:4:M\n") == 0);
    hit_text_free(&hits);
    options.after_context = 2;
    search_text(handle, "M", &options, &hits);
    CHECK(strcmp(hits.lines, "ctx/huge:2:M\nctx/huge-3-x\nctx/huge:4:M\n"
                             "ctx/mmxm:1:M\nctx/mmxm:2:M\nctx/mmxm-3-x\n") == 0);
    hit_text_free(&hits);
}

/* A file whose first NUL lies in its first 8 KiB is binary and left out; one
 * whose first NUL lies later is searched. */
static void test_binary_sniff(EngineHandle *handle) {
    struct HitText hits;
    const SearchOptions options = search_options(SEARCH_FIXED_STRINGS);
    search_text(handle, "needle", &options, &hits);
    CHECK(strcmp(hits.lines, "bin/late:1:needle\n") == 0);
    hit_text_free(&hits);
}

static void make_binary_files(void) {
    static char bytes[8200];
    make_dir("bin");
    memset(bytes, 'z', sizeof bytes);
    memcpy(bytes, "needle\n", 7);
    bytes[8191] = '\0';
    write_file("bin/early", bytes, sizeof bytes);
    bytes[8191] = 'z';
    bytes[8192] = '\0';
    write_file("bin/late", bytes, sizeof bytes);
}

/* While a directory cannot be read the index cannot know what it holds, so
 * a search is refused (-1) and reports nothing; once it can be read again a
 * search reports its files, and not a file removed after the open. Runs as
 * nobody when started as root, where permissions would not hold. */
static void test_gone_and_unreachable(void) {
    const char *const roots[] = {"gone"};
    const SearchOptions options = search_options(0);
    struct HitText hits;
    pid_t child;
    int status = 0;
    make_dir("gone");
    make_dir("gone/locked");
    write_text("gone/deleted", "target\n");
    write_text("gone/locked/kept", "target\n");
    write_text("gone/stays", "target\n");
    child = fork();
    if (child == 0) {
        EngineHandle *handle = NULL;
        failures = 0;
        if (geteuid() == 0) {
            const struct passwd *nobody = getpwnam("nobody");
            if (nobody == NULL || system("chown -R nobody . && chmod 755 .") != 0 || setgid(nobody->pw_gid) != 0 ||
                setuid(nobody->pw_uid) != 0) {
                fprintf(stderr, "cannot run as nobody\n");
                _exit(2);
            }
        }
        CHECK_EQ(abiOpen(roots, 1, &handle), 0);
        CHECK_EQ(unlink("gone/deleted"), 0);
        CHECK_EQ(chmod("gone/locked", 0), 0);
        hit_text_init(&hits);
        CHECK_EQ(abiSearch(handle, "target", 6, &options, record_hit, &hits), -1);
        CHECK(strcmp(hits.lines, "") == 0);
        CHECK_EQ(chmod("gone/locked", 0755), 0);
        search_text(handle, "target", &options, &hits);
        CHECK(strcmp(hits.lines, "gone/locked/kept:1:target\ngone/stays:1:target\n") == 0);
        abiClose(handle);
        _exit(failures == 0 ? 0 : 1);
    }
    CHECK(child > 0 && waitpid(child, &status, 0) == child);
    CHECK(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

/* A root that is missing opens all the same, and refuses every search (-1)
 * until it exists; a file given as a root is searched, hidden as it is. */
static void test_missing_and_file_roots(void) {
    const char *const roots[] = {"later", ".file-root"};
    const SearchOptions options = search_options(0);
    EngineHandle *handle = NULL;
    struct HitText hits;
    write_text(".file-root", "target\n");
    CHECK_EQ(abiOpen(roots, 2, &handle), 0);
    hit_text_init(&hits);
    CHECK_EQ(abiSearch(handle, "target", 6, &options, record_hit, &hits), -1);
    CHECK(strcmp(hits.lines, "") == 0);
    hit_text_free(&hits);
    make_dir("later");
    write_text("later/one", "target\n");
    search_text(handle, "target", &options, &hits);
    CHECK(strcmp(hits.lines, ".file-root:1:target\nlater/one:1:target\n") == 0);
    hit_text_free(&hits);
    abiClose(handle);
}

int main(void) {
    const char *dir = enter_fixture_tree();
    const char *const big_roots[] = {"big"};
    const char *const small_roots[] = {"small", "ctx", "bin"};
    EngineHandle *big = NULL;
    EngineHandle *small = NULL;
    make_big_tree();
    make_dir("small");
    write_text("small/one", "foo\nbar\nfoo bar\n");
    write_text("small/case", "Σx\nσx\nǅx\nǆx\n");
    make_dir("ctx");
    write_text("ctx/huge", "x\nM\nx\nM\nx\nM\n");
    write_text("ctx/mmxm", "M\nM\nx\nM\n");
    make_binary_files();
    CHECK_EQ(abiOpen(big_roots, 1, &big), 0);
    CHECK_EQ(abiOpen(small_roots, 3, &small), 0);
    test_one_cpu_as_many(big);
    test_callback_stops(big);
    test_max_hits(big, "foo", 1);
    test_max_hits(big, "foo", 1000);
    test_max_hits(big, "39 foo", 1);
    test_max_hits(small, "foo", 1);
    test_cancel_and_timeout(small, big);
    test_reentry(small, big);
    test_refusals(small);
    test_smart_case(small);
    test_context_after_limit(small);
    test_binary_sniff(small);
    abiClose(big);
    abiClose(small);
    test_gone_and_unreachable();
    test_missing_and_file_roots();
    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

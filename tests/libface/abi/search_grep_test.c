/* abiSearch and abiSearchCollect against grep: for a table of patterns and
 * flags over one fixture tree, the reported lines (path, number, bytes,
 * context flag) are what GNU grep prints for the same files given in path
 * order, and the matched texts are what grep -o prints. The callback and a
 * drained result set agree, before and after the handle is closed. */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>

#include "c_fixture.h"
#include "c_hits.h"
#include "prask.h"

/* In path order: '/' before every other byte, a prefix first. */
static const char *const kFiles[] = {"t/a/b", "t/a-b", "t/a.b", "t/x", "t/x.y", "t/zz/deep.c"};
enum { kFileCount = sizeof kFiles / sizeof kFiles[0] };

static void write_text(const char *path, const char *text) { write_file(path, text, strlen(text)); }

static void make_tree(void) {
    make_dir("t");
    make_dir("t/a");
    make_dir("t/zz");
    write_text("t/a/b",
               "foo bar\n"
               "Foo Bar\n"
               "foobar baz\n"
               "\n"
               "return x_12y;\n"
               "the café is open\n"
               "end");
    write_text("t/a-b", "nothing here\nfoo\n  return;\nfoo_bar foo\n");
    write_text("t/a.b", "FOO\nfoo\r\nlast line without newline foo");
    write_text("t/x", "x1\nx2\nfoo 1\nx3\nx4\nx5\nfoo 2\nfoo 3\nx6\nx7\nx8\nx9\nfoo 4\n");
    write_text("t/x.y", "a_12b c_3d e_456f\nword words sword\nCAFÉ café\n");
    write_text("t/zz/deep.c", "int main(void) {\n    return 0;\n}\n");
}

struct GrepCase {
    const char *pattern;
    uint32_t flags;
    uint64_t max_count, before, after;
    const char *grep_flags; /* the same search for grep */
    const char *locale;
};

#define U8 "C.UTF-8"

static const struct GrepCase kCases[] = {
    {"return", SEARCH_FIXED_STRINGS, 0, 0, 0, "-F", U8},
    {"foo", 0, 0, 0, 0, "-E", U8},
    {"foo", SEARCH_IGNORE_CASE, 0, 0, 0, "-E -i", U8},
    {"foo", SEARCH_IGNORE_CASE | SEARCH_FIXED_STRINGS, 0, 0, 0, "-F -i", U8},
    {"foo", SEARCH_WHOLE_WORDS, 0, 0, 0, "-E -w", U8},
    {"word", SEARCH_WHOLE_WORDS | SEARCH_FIXED_STRINGS, 0, 0, 0, "-F -w", U8},
    {"foo", SEARCH_SMART_CASE, 0, 0, 0, "-E -i", U8},
    {"Foo", SEARCH_SMART_CASE, 0, 0, 0, "-E", U8},
    {"café", SEARCH_SMART_CASE, 0, 0, 0, "-E -i", U8},
    {"[a-z]+_[0-9]{2,}[a-z]", 0, 0, 0, 0, "-E", U8},
    {"caf.", 0, 0, 0, 0, "-E", U8},
    {"caf.", SEARCH_NO_UNICODE, 0, 0, 0, "-E", "C"},
    {"\\w+", SEARCH_NO_UNICODE, 0, 0, 0, "-E", "C"},
    {"foo", SEARCH_INVERT_MATCH, 0, 0, 0, "-E -v", U8},
    {"o", SEARCH_FIXED_STRINGS | SEARCH_INVERT_MATCH, 0, 0, 0, "-F -v", U8},
    {"foo", SEARCH_MAX_COUNT, 2, 0, 0, "-E -m 2", U8},
    {"foo", SEARCH_MAX_COUNT | SEARCH_INVERT_MATCH, 1, 0, 0, "-E -v -m 1", U8},
    {"foo", 0, 0, 1, 0, "-E -B 1", U8},
    {"foo", 0, 0, 0, 2, "-E -A 2", U8},
    {"foo", 0, 0, 2, 1, "-E -B 2 -A 1", U8},
    {"foo", SEARCH_INVERT_MATCH, 0, 1, 0, "-E -v -B 1", U8},
    {"foo", 0, 0, 100, 100, "-E -B 100 -A 100", U8},
    /* Patterns whose matches may be empty: every line with such a match is
     * reported, whatever an empty line would do. */
    {"\\b", 0, 0, 0, 0, "-E", U8},
    {"$", 0, 0, 0, 0, "-E", U8},
    {"^", 0, 0, 0, 0, "-E", U8},
    {"x*", 0, 0, 0, 0, "-E", U8},
    {"\\bfoo\\b", 0, 0, 0, 0, "-E", U8},
    {"", 0, 0, 0, 0, "-E", U8},
    /* The empty literal is the empty pattern: it matches every line. */
    {"", SEARCH_FIXED_STRINGS, 0, 0, 0, "-F", U8},
    {"", SEARCH_FIXED_STRINGS | SEARCH_INVERT_MATCH, 0, 0, 0, "-F -v", U8},
};
enum { kCaseCount = sizeof kCases / sizeof kCases[0] };

/* grep over the fixture files in path order; its output, or what it prints
 * of each match with -o. */
static char *grep_output(const struct GrepCase *c, int only_matching) {
    char command[2048];
    int at = snprintf(command, sizeof command, "LC_ALL=%s grep -n -H --no-group-separator %s %s -e '%s' --",
                      c->locale, c->grep_flags, only_matching ? "-o" : "", c->pattern);
    int i;
    for (i = 0; i < kFileCount; ++i) at += snprintf(command + at, sizeof command - (size_t)at, " %s", kFiles[i]);
    return command_output(command);
}

static struct SearchOptions search_options(const struct GrepCase *c) {
    SearchOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = c->flags;
    options.max_count = c->max_count;
    options.before_context = c->before;
    options.after_context = c->after;
    return options;
}

static struct CollectOptions collect_options(const struct GrepCase *c) {
    CollectOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = c->flags;
    options.max_count = c->max_count;
    options.before_context = c->before;
    options.after_context = c->after;
    options.pattern = (const uint8_t *)c->pattern;
    options.pattern_len = strlen(c->pattern);
    return options;
}

static void check_case(EngineHandle *handle, const struct GrepCase *c) {
    const SearchOptions options = search_options(c);
    const CollectOptions collect = collect_options(c);
    struct HitText got;
    struct HitText drained;
    ResultSet *set = NULL;
    char *want = grep_output(c, 0);
    int result;
    hit_text_init(&got);
    hit_text_init(&drained);
    result = abiSearch(handle, c->pattern, strlen(c->pattern), &options, record_hit, &got);
    CHECK_EQ(result, want[0] != '\0' ? 1 : 0);
    if (strcmp(got.lines, want) != 0) {
        fprintf(stderr, "pattern '%s' flags 0x%x: lines differ from grep %s\n--- got:\n%s--- grep:\n%s", c->pattern,
                (unsigned)c->flags, c->grep_flags, got.lines, want);
        __sync_fetch_and_add(&failures, 1);
    }
    if ((c->flags & SEARCH_INVERT_MATCH) == 0) {
        char *want_spans = grep_output(c, 1);
        if (strcmp(got.spans, want_spans) != 0) {
            fprintf(stderr, "pattern '%s' flags 0x%x: matches differ from grep -o\n--- got:\n%s--- grep:\n%s",
                    c->pattern, (unsigned)c->flags, got.spans, want_spans);
            __sync_fetch_and_add(&failures, 1);
        }
        free(want_spans);
    }
    CHECK_EQ(abiSearchCollect(handle, &collect, &set), 0);
    if (set != NULL) {
        CHECK_EQ(abiResultsStatus(set), result);
        drain_in_batches(set, &drained, 3);
        CHECK(strcmp(drained.lines, got.lines) == 0);
        CHECK(strcmp(drained.spans, got.spans) == 0);
        abiResultsFree(set);
    }
    hit_text_free(&got);
    hit_text_free(&drained);
    free(want);
}

/* A result set owns copies: drained after abiClose, one hit at a time, it
 * still holds what the callback saw. */
static void test_set_outlives_handle(void) {
    const struct GrepCase *c = &kCases[19];
    const SearchOptions options = search_options(c);
    const CollectOptions collect = collect_options(c);
    const char *const roots[] = {"t"};
    EngineHandle *handle = NULL;
    ResultSet *set = NULL;
    struct HitText seen;
    struct HitText drained;
    Hit hit;
    hit_text_init(&seen);
    hit_text_init(&drained);
    CHECK_EQ(abiOpen(roots, 1, &handle), 0);
    CHECK_EQ(abiSearch(handle, c->pattern, strlen(c->pattern), &options, record_hit, &seen), 1);
    CHECK_EQ(abiSearchCollect(handle, &collect, &set), 0);
    abiClose(handle);
    while (abiResultsNext(set, &hit) == 1) {
        /* The spans are valid until the next drain call. */
        if (hit.span_count > 0) CHECK(hit.spans[0].abs == hit.line + hit.spans[0].start);
        record_hit(&drained, &hit);
    }
    CHECK_EQ(abiResultsNext(set, &hit), 0);
    CHECK_EQ(abiResultsNext(set, &hit), 0);
    CHECK(seen.lines[0] != '\0');
    CHECK(strcmp(drained.lines, seen.lines) == 0);
    CHECK(strcmp(drained.spans, seen.spans) == 0);
    abiResultsFree(set);
    hit_text_free(&seen);
    hit_text_free(&drained);
}

int main(void) {
    const char *dir = enter_fixture_tree();
    const char *const roots[] = {"t"};
    EngineHandle *handle = NULL;
    int i;
    make_tree();
    CHECK_EQ(abiOpen(roots, 1, &handle), 0);
    for (i = 0; i < kCaseCount; ++i) check_case(handle, &kCases[i]);
    abiClose(handle);
    test_set_outlives_handle();
    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

/* Searches on one handle while the content shard it was opened with is
 * truncated, shrunk, grown and rewritten in place: every search returns its
 * code and the lines grep -rn finds on disk, never a signal; the stored
 * copies the handle took at open stay what it serves. A handle opened after
 * the shard broke reads every file from disk. */
#define _XOPEN_SOURCE 700

#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <time.h>

#include "c_fixture.h"
#include "c_hits.h"
#include "prask.h"

struct Entry {
    const char *path, *stored;
};

/* The stored copies: the files as on disk, but for the marker, whose copy
 * differs in its bytes only (same size, old times), so that a search can
 * tell the shard is served. */
static const struct Entry kEntries[] = {
    {"e/a.c", "int line_a;\nint other;\n"},
    {"e/sub/b.c", "line b\n"},
    {"e/sub/c.txt", "no match here\nline c too\n"},
    {"e/marker.txt", "shrd copy\n"},
};
enum { kEntryCount = sizeof kEntries / sizeof kEntries[0] };

static void put_u32(struct Text *text, uint32_t value) { text_append(text, &value, 4); }
static void put_u64(struct Text *text, uint64_t value) { text_append(text, &value, 8); }

static void write_shard(void) {
    struct Text shard = {NULL, 0, 0};
    struct timespec now;
    uint32_t paths = 0;
    uint64_t content = 0;
    int i;
    for (i = 0; i < kEntryCount; ++i) {
        paths += (uint32_t)strlen(kEntries[i].path) + 1;
        content += strlen(kEntries[i].stored);
    }
    clock_gettime(CLOCK_REALTIME, &now);
    text_append(&shard, "FRIMSHD2", 8);
    put_u64(&shard, (uint64_t)now.tv_sec * 1000000000u + (uint64_t)now.tv_nsec);
    put_u32(&shard, kEntryCount);
    put_u32(&shard, paths);
    put_u64(&shard, content);
    content = 0;
    put_u64(&shard, 0);
    for (i = 0; i < kEntryCount; ++i) put_u64(&shard, content += strlen(kEntries[i].stored));
    for (i = 0; i < kEntryCount; ++i) text_append(&shard, kEntries[i].path, strlen(kEntries[i].path) + 1);
    for (i = 0; i < kEntryCount; ++i) text_append(&shard, kEntries[i].stored, strlen(kEntries[i].stored));
    for (i = 0; i < 32; ++i) text_append(&shard, "", 1);
    write_file(".zode/content.shard", shard.bytes, shard.length);
    write_file(".zode/original.shard", shard.bytes, shard.length);
    free(shard.bytes);
}

/* Each step changes the shard (or, last, a file) in place; the handle's
 * searches after it must not notice the shard. */
static const char *const kSteps[] = {
    "true",
    "truncate -s 0 .zode/content.shard",
    "cat .zode/original.shard > .zode/content.shard && truncate -s 100 .zode/content.shard",
    "cat .zode/original.shard > .zode/content.shard && head -c 100000 /dev/zero >> .zode/content.shard",
    "sed 's/line/LINE/g; s/shrd/SHRD/' .zode/original.shard > .zode/rewritten && "
    "cat .zode/rewritten > .zode/content.shard",
    "truncate -s 0 .zode/content.shard && printf 'int line_new;\\n' > e/a.c",
};
enum { kStepCount = sizeof kSteps / sizeof kSteps[0] };

static SearchOptions fixed_options(void) {
    SearchOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = SEARCH_FIXED_STRINGS;
    return options;
}

/* abiSearch of `pattern` gives exactly `want` (sorted lines) and its code. */
static void check_search(EngineHandle *handle, const char *pattern, const char *want, const char *when) {
    SearchOptions options = fixed_options();
    struct HitText hits;
    char *got;
    int found;
    hit_text_init(&hits);
    found = abiSearch(handle, pattern, strlen(pattern), &options, record_hit, &hits);
    got = sorted_lines(hits.lines, ".zode/hits.txt");
    CHECK_EQ(found, *want != '\0' ? 1 : 0);
    if (strcmp(got, want) != 0) {
        fprintf(stderr, "%s, searching %s:\nreported:\n%swanted:\n%s", when, pattern, got, want);
        __sync_fetch_and_add(&failures, 1);
    }
    free(got);
    hit_text_free(&hits);
}

int main(void) {
    const char *dir = enter_fixture_tree();
    const char *const roots[] = {"e"};
    const struct timespec settle = {0, 300000000};
    char root[PATH_MAX];
    EngineHandle *handle = NULL, *later = NULL;
    int step;
    (void)drain_in_batches;
    unsetenv("ZODE_DIR");
    make_dir(".zode");
    make_dir("e");
    make_dir("e/sub");
    for (step = 0; step < kEntryCount; ++step) {
        const char *bytes = strcmp(kEntries[step].path, "e/marker.txt") == 0 ? "disk copy\n" : kEntries[step].stored;
        write_file(kEntries[step].path, bytes, strlen(bytes));
    }
    if (realpath(".", root) == NULL) return 2;
    write_file(".zode/tree.root", root, strlen(root));
    CHECK_EQ(system("touch -d '2020-01-01 00:00:00' e/a.c e/sub/b.c e/sub/c.txt e/marker.txt"), 0);
    /* The files' change times must lie well before the shard's build time. */
    nanosleep(&settle, NULL);
    write_shard();
    CHECK_EQ(abiOpen(roots, 1, &handle), 0);
    for (step = 0; step < kStepCount; ++step) {
        char *grep;
        CHECK_EQ(system(kSteps[step]), 0);
        grep = command_output("LC_ALL=C grep -rn -F line e | LC_ALL=C sort");
        check_search(handle, "line", grep, kSteps[step]);
        check_search(handle, "LINE", "", kSteps[step]);
        check_search(handle, "shrd", "e/marker.txt:1:shrd copy\n", kSteps[step]);
        free(grep);
    }
    CHECK_EQ(abiOpen(roots, 1, &later), 0);
    check_search(later, "shrd", "", "a handle opened on the broken shard");
    check_search(later, "disk copy", "e/marker.txt:1:disk copy\n", "a handle opened on the broken shard");
    abiClose(later);
    abiClose(handle);
    remove_fixture_tree(dir);
    if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}

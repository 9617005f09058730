/* Searches on one handle while another thread keeps swapping a file and a
 * directory of the root for symbolic links to a secret outside it (rename
 * over the file, renameat2 RENAME_EXCHANGE of the directory): the secret's
 * line is never reported. Bounded in searches and in time. */
#define _GNU_SOURCE

#include <fcntl.h>
#include <pthread.h>
#include <stdint.h>
#include <stdio.h>
#include <time.h>

#include "c_fixture.h"
#include "c_hits.h"
#include "prask.h"

enum { kSearches = 400, kSeconds = 20 };

static volatile int stop_swapping;
static unsigned long swaps;

/* Writes `bytes` to a temporary name and renames it over `path`. */
static void replace_with_file(const char *path, const char *bytes) {
    write_file("e/.new", bytes, strlen(bytes));
    CHECK_EQ(rename("e/.new", path), 0);
}

static void replace_with_link(const char *path, const char *target) {
    unlink("e/.link");
    CHECK_EQ(symlink(target, "e/.link"), 0);
    CHECK_EQ(rename("e/.link", path), 0);
}

static void *swap_links(void *unused) {
    (void)unused;
    while (!stop_swapping) {
        replace_with_link("e/f.txt", "../secret/s.txt");
        CHECK_EQ(renameat2(AT_FDCWD, "e/d", AT_FDCWD, "e/dl", RENAME_EXCHANGE), 0);
        replace_with_file("e/f.txt", "needle in the root\n");
        CHECK_EQ(renameat2(AT_FDCWD, "e/d", AT_FDCWD, "e/dl", RENAME_EXCHANGE), 0);
        ++swaps;
    }
    return NULL;
}

int main(void) {
    const char *dir = enter_fixture_tree();
    const char *const roots[] = {"e"};
    EngineHandle *handle = NULL;
    SearchOptions options;
    pthread_t swapper;
    time_t started = time(NULL);
    int searches, leaks = 0, found = 0;
    (void)drain_in_batches;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = SEARCH_FIXED_STRINGS;
    make_dir("secret");
    write_file("secret/s.txt", "needle SECRET\n", 14);
    make_dir("e");
    make_dir("e/d");
    write_file("e/d/s.txt", "needle in a directory\n", 22);
    CHECK_EQ(symlink("../secret", "e/dl"), 0);
    write_file("e/f.txt", "needle in the root\n", 19);
    write_file("e/g.txt", "needle that stays\n", 18);
    CHECK_EQ(abiOpen(roots, 1, &handle), 0);
    CHECK_EQ(pthread_create(&swapper, NULL, swap_links, NULL), 0);
    for (searches = 0; searches < kSearches && time(NULL) - started < kSeconds; ++searches) {
        struct HitText hits;
        hit_text_init(&hits);
        /* A walk that meets a swap half done may give up with its code; a
         * search that reports lines reports only the root's. */
        found += abiSearch(handle, "needle", 6, &options, record_hit, &hits) == 1;
        if (strstr(hits.lines, "SECRET") != NULL) {
            if (leaks++ == 0) fprintf(stderr, "search %d reported the secret:\n%s", searches, hits.lines);
        }
        hit_text_free(&hits);
    }
    stop_swapping = 1;
    pthread_join(swapper, NULL);
    printf("%d searches, %lu swaps, the secret reported by %d\n", searches, swaps, leaks);
    CHECK_EQ(leaks, 0);
    CHECK(found > 0);
    CHECK(swaps > 0);
    abiClose(handle);
    remove_fixture_tree(dir);
    if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}

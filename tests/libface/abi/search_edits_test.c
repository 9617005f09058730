/* Searches on one handle while the tree changes between them: after every
 * edit, creation, deletion, rename, emptied file and swap of two directories
 * the lines abiSearch reports are exactly those grep -rn finds at that
 * moment. The swapped directories hold files of the same size and the same
 * old times, so only the files' identity tells them apart. */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>

#include "c_fixture.h"
#include "c_hits.h"
#include "prask.h"

static const char *const kSteps[] = {
    "true",
    "printf 'int needle;\\nint needle2;\\n' > e/src/a.c",
    "printf 'needle x\\n' > e/src/b.c",
    "printf 'needle new\\n' > e/src/new.c",
    "rm e/docs/n.txt",
    "mv e/src/new.c e/src/renamed.c",
    ": > e/src/b.c",
    "mv e/d1 e/tmp && mv e/d2 e/d1 && mv e/tmp e/d2",
    "printf 'needle back\\n' > e/docs/n.txt",
    "rm -r e/d2 e/src",
    "rm -r e/d1 e/docs",
};
enum { kStepCount = sizeof kSteps / sizeof kSteps[0] };

int main(void) {
    const char *dir = enter_fixture_tree();
    const char *const roots[] = {"e"};
    EngineHandle *handle = NULL;
    SearchOptions options;
    int step;
    (void)drain_in_batches; /* of the shared hit helpers, only the callback is used here */
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.flags = SEARCH_FIXED_STRINGS;
    if (mkdir("e", 0755) != 0 || mkdir("e/src", 0755) != 0 || mkdir("e/docs", 0755) != 0 ||
        mkdir("e/d1", 0755) != 0 || mkdir("e/d2", 0755) != 0) {
        fprintf(stderr, "cannot make the tree\n");
        return 2;
    }
    write_file("e/src/a.c", "int needle;\nint other;\n", 23);
    write_file("e/src/b.c", "needle b\n", 9);
    write_file("e/docs/n.txt", "a needle in docs\n", 17);
    write_file("e/d1/f.c", "needle one\n", 11);
    write_file("e/d2/f.c", "needle two\n", 11);
    CHECK_EQ(system("touch -d '2020-01-01 00:00:00' e/d1/f.c e/d2/f.c"), 0);
    CHECK_EQ(abiOpen(roots, 1, &handle), 0);
    for (step = 0; step < kStepCount; ++step) {
        struct HitText hits;
        char *grep, *got;
        int found;
        CHECK_EQ(system(kSteps[step]), 0);
        hit_text_init(&hits);
        found = abiSearch(handle, "needle", 6, &options, record_hit, &hits);
        grep = command_output("LC_ALL=C grep -rn -F needle e | LC_ALL=C sort");
        got = sorted_lines(hits.lines, "../hits.txt");
        CHECK_EQ(found, *grep != '\0' ? 1 : 0);
        if (strcmp(got, grep) != 0) {
            fprintf(stderr, "after %s:\nreported:\n%sgrep:\n%s", kSteps[step], got, grep);
            __sync_fetch_and_add(&failures, 1);
        }
        free(grep);
        free(got);
        hit_text_free(&hits);
    }
    abiClose(handle);
    remove_fixture_tree(dir);
    if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
    return failures == 0 ? 0 : 1;
}

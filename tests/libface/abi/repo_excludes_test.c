/* The repository's info/exclude holds for every file of the repository,
 * whatever folder below its top the handle is opened in: a handle opened in
 * sub over ".", one opened at the top over "." and one over "sub" leave out
 * the same files. Its unanchored rules hold in every folder, its anchored
 * ones only where they point. */
#define _XOPEN_SOURCE 700

#include <limits.h>

#include "c_fixture.h"
#include "prask.h"

/* Appends "path:number:line\n" to the text at `user`. */
static int record_line(void *user, const Hit *hit) {
    char *text = (char *)user;
    size_t at = strlen(text);
    snprintf(text + at, 4096 - at, "%.*s:%llu:%.*s\n", (int)hit->path_len, (const char *)hit->path,
             (unsigned long long)hit->line_number, (int)hit->line_len, (const char *)hit->line);
    return 0;
}

static void check_hits(const char *open_in, const char *root, const char *want, const char *top) {
    const char *const roots[] = {root};
    EngineHandle *handle = NULL;
    SearchOptions options;
    char *got = calloc(4096, 1);
    CHECK_EQ(chdir(open_in), 0);
    CHECK_EQ(abiOpen(roots, 1, &handle), 0);
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    CHECK_EQ(abiSearch(handle, "needle", 6, &options, record_line, got), 1);
    if (strcmp(got, want) != 0) {
        fprintf(stderr, "root %s opened in %s: got\n%s--- want\n%s", root, open_in, got, want);
        __sync_fetch_and_add(&failures, 1);
    }
    free(got);
    abiClose(handle);
    CHECK_EQ(chdir(top), 0);
}

int main(void) {
    const char *dir = enter_fixture_tree();
    char top[PATH_MAX];
    unsetenv("ZODE_DIR");
    CHECK(realpath(".", top) != NULL);
    make_dir(".git");
    make_dir(".git/info");
    write_file(".git/info/exclude", "ex.c\n/top.c\nsub/anchored.c\n", 27);
    make_dir("sub");
    write_file("top.c", "needle t\n", 9);
    write_file("sub/ex.c", "needle x\n", 9);
    write_file("sub/kept.c", "needle k\n", 9);
    write_file("sub/anchored.c", "needle a\n", 9);
    write_file("sub/top.c", "needle s\n", 9);

    check_hits(".", ".", "./sub/kept.c:1:needle k\n./sub/top.c:1:needle s\n", top);
    check_hits(".", "sub", "sub/kept.c:1:needle k\nsub/top.c:1:needle s\n", top);
    check_hits("sub", ".", "./kept.c:1:needle k\n./top.c:1:needle s\n", top);

    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

/* Handles keep the tree they were opened on: with sub/x.c and other/x.c
 * stored in one shard, a handle opened in sub and one opened in other after
 * a chdir from sub each report their own directory's x.c, before and after
 * the process changes directory again. And a handle's files are named
 * relative to the working directory whenever they lie inside it, also after
 * a chdir into a folder below a root, however the root is spelt. */
#define _XOPEN_SOURCE 700

#include <limits.h>
#include <stdint.h>
#include <sys/stat.h>
#include <time.h>

#include "c_fixture.h"
#include "prask.h"

static void put_le(unsigned char *at, uint64_t value, int bytes) {
    int i;
    for (i = 0; i < bytes; ++i) at[i] = (unsigned char)(value >> (8 * i));
}

/* A content shard of two files built at `built` (nanoseconds of the wall
 * clock): a header, the offsets, the paths each with a NUL, the contents and
 * a zero trailer. */
static void write_shard(const char *path, const char *const names[2], const char *const texts[2], int64_t built) {
    unsigned char bytes[512];
    size_t names_len = strlen(names[0]) + strlen(names[1]) + 2;
    size_t texts_len = strlen(texts[0]) + strlen(texts[1]);
    size_t at = 0;
    int i;
    memset(bytes, 0, sizeof bytes);
    memcpy(bytes, "FRIMSHD2", 8);
    put_le(bytes + 8, (uint64_t)built, 8);
    put_le(bytes + 16, 2, 4);
    put_le(bytes + 20, names_len, 4);
    put_le(bytes + 24, texts_len, 8);
    at = 32;
    put_le(bytes + at, 0, 8);
    put_le(bytes + at + 8, strlen(texts[0]), 8);
    put_le(bytes + at + 16, texts_len, 8);
    at += 24;
    for (i = 0; i < 2; ++i) {
        memcpy(bytes + at, names[i], strlen(names[i]) + 1);
        at += strlen(names[i]) + 1;
    }
    for (i = 0; i < 2; ++i) {
        memcpy(bytes + at, texts[i], strlen(texts[i]));
        at += strlen(texts[i]);
    }
    write_file(path, bytes, at + 32);
}

/* Writes a file dated long before any shard. */
static void write_old(const char *path, const char *text) {
    const struct timespec old[2] = {{1577836800, 0}, {1577836800, 0}};
    write_file(path, text, strlen(text));
    CHECK_EQ(utimensat(AT_FDCWD, path, old, 0), 0);
}

static int64_t wall_now(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

/* Appends "path:number:line\n" to the text at `user`. */
static int record_line(void *user, const Hit *hit) {
    char *text = (char *)user;
    size_t at = strlen(text);
    snprintf(text + at, 4096 - at, "%.*s:%llu:%.*s\n", (int)hit->path_len, (const char *)hit->path,
             (unsigned long long)hit->line_number, (int)hit->line_len, (const char *)hit->line);
    return 0;
}

/* The handle's hits for `pattern`. */
static char *hits_for(EngineHandle *handle, const char *pattern) {
    SearchOptions options;
    char *text = calloc(4096, 1);
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    CHECK_EQ(abiSearch(handle, pattern, strlen(pattern), &options, record_line, text), 1);
    return text;
}

static char *hits_of(EngineHandle *handle) { return hits_for(handle, "hello"); }

static void check_hits(EngineHandle *handle, const char *want, const char *where) {
    char *got = hits_of(handle);
    if (strcmp(got, want) != 0) {
        fprintf(stderr, "%s: got\n%s--- want\n%s", where, got, want);
        __sync_fetch_and_add(&failures, 1);
    }
    free(got);
}

/* Opened in the tree with root lib1, the handle follows the process down
 * into lib1/sub and back up: a file inside the working directory is named
 * relative to it, any other by its real path. */
static void check_paths_below_a_root(const char *real) {
    const char *const roots[] = {"lib1"};
    EngineHandle *handle = NULL;
    char want[2 * PATH_MAX + 64];
    make_dir("lib1");
    make_dir("lib1/sub");
    write_file("lib1/a.txt", "hello a\n", 8);
    write_file("lib1/sub/b.txt", "hello b\n", 8);
    CHECK_EQ(abiOpen(roots, 1, &handle), 0);
    check_hits(handle, "lib1/a.txt:1:hello a\nlib1/sub/b.txt:1:hello b\n", "lib1 opened");
    CHECK_EQ(chdir("lib1/sub"), 0);
    snprintf(want, sizeof want, "%s/lib1/a.txt:1:hello a\nb.txt:1:hello b\n", real);
    check_hits(handle, want, "lib1 from lib1/sub");
    CHECK_EQ(chdir(".."), 0);
    check_hits(handle, "a.txt:1:hello a\nsub/b.txt:1:hello b\n", "lib1 from lib1");
    CHECK_EQ(chdir(".."), 0);
    check_hits(handle, "lib1/a.txt:1:hello a\nlib1/sub/b.txt:1:hello b\n", "lib1 back where opened");
    abiClose(handle);
}

/* A root spelt with ".", "..", "//" or a trailing '/' names its files as
 * its plain spelling would: relative to the working directory when they lie
 * inside it, before and after a chdir, else by an absolute path without "."
 * or ".." parts. Each case opens the handle in one folder of w (paths from
 * the fixture's top, `real`) and searches from another; "%s" stands for
 * `real` in the root and in the hits. */
static void check_root_spellings(const char *real) {
    static const struct {
        const char *open_in, *root, *search_in, *want;
    } cases[] = {
        {"w", ".", "w", "./b.c:1:needle b\n./src/a.c:1:needle a\n"},
        {"w", ".", "w/src", "%s/w/b.c:1:needle b\na.c:1:needle a\n"},
        {"w", ".", ".", "w/b.c:1:needle b\nw/src/a.c:1:needle a\n"},
        {"w", "./src//", "w", "src/a.c:1:needle a\n"},
        {"w", "src/../src/", "w", "src/a.c:1:needle a\n"},
        {"w/sub", "../src", "w/sub", "../src/a.c:1:needle a\n"},
        {"w/sub", "../src", "w/src", "a.c:1:needle a\n"},
        {"w/sub", "..", "w/src", "%s/w/b.c:1:needle b\na.c:1:needle a\n"},
        {"w/src", "%s/w/./src", "w/src", "a.c:1:needle a\n"},
        {"w/src", "%s//w/sub/../src/", "w", "src/a.c:1:needle a\n"},
    };
    size_t i;
    make_dir("w");
    make_dir("w/src");
    make_dir("w/sub");
    write_file("w/b.c", "needle b\n", 9);
    write_file("w/src/a.c", "needle a\n", 9);
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        char root[PATH_MAX + 64];
        char want[PATH_MAX + 128];
        char where[PATH_MAX + 192];
        const char *const roots[] = {root};
        EngineHandle *handle = NULL;
        char *got;
        snprintf(root, sizeof root, cases[i].root, real);
        snprintf(want, sizeof want, cases[i].want, real);
        snprintf(where, sizeof where, "root %s opened in %s, searched from %s", root, cases[i].open_in,
                 cases[i].search_in);
        CHECK_EQ(chdir(cases[i].open_in), 0);
        CHECK_EQ(abiOpen(roots, 1, &handle), 0);
        CHECK_EQ(chdir(real), 0);
        CHECK_EQ(chdir(cases[i].search_in), 0);
        got = hits_for(handle, "needle");
        if (strcmp(got, want) != 0) {
            fprintf(stderr, "%s: got\n%s--- want\n%s", where, got, want);
            __sync_fetch_and_add(&failures, 1);
        }
        free(got);
        abiClose(handle);
        CHECK_EQ(chdir(real), 0);
    }
}

int main(void) {
    static const char *const names[2] = {"other/x.c", "sub/x.c"};
    static const char *const texts[2] = {"hello from oth!!\n", "hello from sub!!\n"};
    const char *const roots[] = {"x.c"};
    const char *dir = enter_fixture_tree();
    char real[PATH_MAX];
    char tree_root[PATH_MAX + 2];
    char want[PATH_MAX + 64];
    EngineHandle *in_sub = NULL;
    EngineHandle *in_other = NULL;
    const struct timespec settle = {0, 300000000};
    unsetenv("ZODE_DIR");
    make_dir(".zode");
    make_dir("sub");
    make_dir("other");
    CHECK(realpath(".", real) != NULL);
    snprintf(tree_root, sizeof tree_root, "%s\n", real);
    write_file(".zode/tree.root", tree_root, strlen(tree_root));
    write_old("sub/x.c", texts[1]);
    write_old("other/x.c", texts[0]);
    /* The files' change times must lie well before the shard's build. */
    nanosleep(&settle, NULL);
    write_shard(".zode/content.shard", names, texts, wall_now());

    CHECK_EQ(chdir("sub"), 0);
    CHECK_EQ(abiOpen(roots, 1, &in_sub), 0);
    check_hits(in_sub, "x.c:1:hello from sub!!\n", "opened in sub");
    CHECK_EQ(chdir("../other"), 0);
    CHECK_EQ(abiOpen(roots, 1, &in_other), 0);
    check_hits(in_other, "x.c:1:hello from oth!!\n", "opened in other");
    /* The handle of sub still answers for sub, naming its file so that the
     * name holds from here. */
    snprintf(want, sizeof want, "%s/sub/x.c:1:hello from sub!!\n", real);
    check_hits(in_sub, want, "sub's handle in other");
    CHECK_EQ(chdir("../sub"), 0);
    check_hits(in_sub, "x.c:1:hello from sub!!\n", "sub's handle back in sub");
    snprintf(want, sizeof want, "%s/other/x.c:1:hello from oth!!\n", real);
    check_hits(in_other, want, "other's handle in sub");
    abiClose(in_sub);
    abiClose(in_other);
    CHECK_EQ(chdir(".."), 0);
    check_paths_below_a_root(real);
    check_root_spellings(real);
    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

/* Small helpers of the C tests of libprask.so: checks that count failures,
 * and fixture trees made under a fresh temporary directory. */
#ifndef PRASK_TEST_C_FIXTURE_H
#define PRASK_TEST_C_FIXTURE_H

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

/* Checks may fail on several threads at once. */
static int failures;

#define CHECK(cond)                                                                   \
    do {                                                                              \
        if (!(cond)) {                                                                \
            fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #cond); \
            __sync_fetch_and_add(&failures, 1);                                       \
        }                                                                             \
    } while (0)

#define CHECK_EQ(got, want)                                                                      \
    do {                                                                                         \
        long long got_ = (long long)(got), want_ = (long long)(want);                            \
        if (got_ != want_) {                                                                     \
            fprintf(stderr, "%s:%d: %s is %lld, not %lld\n", __FILE__, __LINE__, #got, got_, want_); \
            __sync_fetch_and_add(&failures, 1);                                                      \
        }                                                                                        \
    } while (0)

/* Writes `len` bytes to `path` (relative to the working directory). */
static void write_file(const char *path, const void *bytes, size_t len) {
    int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || write(fd, bytes, len) != (ssize_t)len) {
        fprintf(stderr, "cannot write %s: %s\n", path, strerror(errno));
        exit(2);
    }
    close(fd);
}

static void make_dir(const char *path) {
    if (mkdir(path, 0755) != 0) {
        fprintf(stderr, "cannot make %s: %s\n", path, strerror(errno));
        exit(2);
    }
}

/* Makes a fresh directory under TMPDIR (or /tmp), enters it and builds the
 * tree every test opens: text files at two levels, an empty file, a file the
 * top .gitignore leaves out, a hidden file, a UTF-16 file with its byte-order
 * mark and a file holding a NUL. Returns the directory's path. */
static const char *enter_fixture_tree(void) {
    static char dir[4096];
    const char *base = getenv("TMPDIR");
    snprintf(dir, sizeof dir, "%s/prask-libface-XXXXXX", base != NULL && *base != '\0' ? base : "/tmp");
    if (mkdtemp(dir) == NULL || chdir(dir) != 0) {
        fprintf(stderr, "cannot make a temporary directory: %s\n", strerror(errno));
        exit(2);
    }
    static const char utf16[] = {'\xff', '\xfe', 'h', 0, 'i', 0, '\n', 0};
    static const char with_nul[] = {'a', 'b', 0, 'c', '\n'};
    make_dir("src");
    make_dir("src/lib");
    write_file("README", "read me\n", 8);
    write_file(".gitignore", "*.log\n", 6);
    write_file("build.log", "ignored\n", 8);
    write_file(".hidden", "hidden\n", 7);
    write_file("empty", "", 0);
    write_file("src/main.c", "int main(void) { return 0; }\n", 29);
    write_file("src/lib/util.c", "int util;\nint more;", 19);
    write_file("src/lib/wide.txt", utf16, sizeof utf16);
    write_file("src/lib/blob.bin", with_nul, sizeof with_nul);
    return dir;
}

/* Removes the fixture tree (the working directory stays inside it). */
static void remove_fixture_tree(const char *dir) {
    char command[4200];
    snprintf(command, sizeof command, "rm -rf '%s'", dir);
    if (system(command) != 0) fprintf(stderr, "cannot remove %s\n", dir);
}

#endif

/* abiSearch of libprask.so over a tree, as a host program calls it: opens the
 * working directory once, then runs each pattern a number of times with a
 * callback that counts the reported lines, and prints the open time and, per
 * pattern, the median search time and the line count.
 *
 *   prask-bench-library-search [-r RUNS] [-l FILE_LIST] [-F] [-q] PATTERN...
 *
 * -F searches the patterns after it as fixed strings (-E switches back); -q
 * asks the indexed query for them (whether some file matches; "lines" is then
 * the answer, 0 or 1).
 * -l writes the paths of the files the library searches (those with a first
 * line), NUL-separated, for a peer to search the same set.
 * Output: "open_ms N", then per pattern "search_ms N lines N pattern P". */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "prask.h"

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static int count_line(void *user, const Hit *hit) {
    (void)hit;
    ++*(unsigned long long *)user;
    return 0;
}

static int write_path(void *user, const Hit *hit) {
    fwrite(hit->path, 1, hit->path_len, (FILE *)user);
    fputc('\0', (FILE *)user);
    return 0;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    const char *const roots[] = {"."};
    EngineHandle *handle = NULL;
    SearchOptions options = {sizeof(SearchOptions), 0, 0, 0, 0};
    int runs = 5;
    int i;
    double t0 = now_ms();
    int code = abiOpen(roots, 1, &handle);
    if (code != 0) {
        fprintf(stderr, "abiOpen: %d\n", code);
        return 1;
    }
    printf("open_ms %.0f\n", now_ms() - t0);
    fflush(stdout);
    for (i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            runs = atoi(argv[++i]);
            if (runs < 1 || runs > 99) runs = 1;
        } else if (strcmp(argv[i], "-F") == 0) {
            options.flags |= SEARCH_FIXED_STRINGS;
        } else if (strcmp(argv[i], "-q") == 0) {
            options.flags |= SEARCH_INDEXED_QUERY;
        } else if (strcmp(argv[i], "-E") == 0) {
            options.flags &= ~(uint32_t)SEARCH_FIXED_STRINGS;
        } else if (strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
            /* The empty literal with one line per file: every searched file once. */
            SearchOptions first = {sizeof(SearchOptions), SEARCH_FIXED_STRINGS | SEARCH_MAX_COUNT, 1, 0, 0};
            FILE *out = fopen(argv[++i], "wb");
            if (out == NULL || abiSearch(handle, "", 0, &first, write_path, out) < 0) {
                fprintf(stderr, "cannot list the files into %s\n", argv[i]);
                return 1;
            }
            fclose(out);
        } else {
            double times[99];
            unsigned long long lines = 0;
            int run;
            for (run = 0; run < runs; ++run) {
                double start;
                lines = 0;
                start = now_ms();
                code = abiSearch(handle, argv[i], strlen(argv[i]), &options, count_line, &lines);
                times[run] = now_ms() - start;
                if (code < 0) {
                    fprintf(stderr, "abiSearch %s: %d\n", argv[i], code);
                    return 1;
                }
                if ((options.flags & SEARCH_INDEXED_QUERY) != 0) lines = (unsigned long long)code;
            }
            qsort(times, (size_t)runs, sizeof times[0], by_value);
            printf("search_ms %.0f lines %llu pattern %s\n", times[runs / 2], lines, argv[i]);
            fflush(stdout);
        }
    }
    abiClose(handle);
    return 0;
}

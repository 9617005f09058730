/* What a handle and a result set hold, as a host that keeps many of them
 * sees it: a libprask.so loaded with dlopen from the path given first (this
 * tree's or an older commit's), HANDLES handles opened over the same roots and
 * kept open at once, then SETS result sets of at most one hit each collected
 * on the first handle and kept. The growth of the resident memory (VmRSS) over
 * each step, divided by the count, is what one of them holds. One handle is
 * opened and closed first, so that what the process keeps once (thread stacks,
 * the allocator's per-thread heaps) is not counted against the handles.
 *
 *   prask-bench-library-memory LIBRARY [-n HANDLES] [-s SETS] [-p LITERAL] ROOT...
 *
 * HANDLES defaults to 20, SETS to 50, LITERAL (searched as a fixed string,
 * with max_hits 1) to "return".
 *
 * Output, one line: handle_kib N set_kib N open_ms N hits N
 * open_ms is the median open time; hits counts the hits drained from all sets
 * (SETS when every set holds its one hit). */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dl_host.h"
#include "prask.h"

enum { MAX_HANDLES = 200, MAX_SETS = 1000 };

typedef int (*OpenFn)(const char *const *, size_t, EngineHandle **);
typedef void (*CloseFn)(EngineHandle *);
typedef int (*CollectFn)(EngineHandle *, const CollectOptions *, ResultSet **);
typedef int (*NextFn)(ResultSet *, Hit *);
typedef void (*FreeFn)(ResultSet *);

static struct {
    OpenFn open;
    CloseFn close;
    CollectFn collect;
    NextFn next;
    FreeFn free_set;
} lib;

static void load(const char *path) {
    void *dl = host_library(path);
    lib.open = (OpenFn)host_entry(dl, "abiOpen");
    lib.close = (CloseFn)host_entry(dl, "abiClose");
    lib.collect = (CollectFn)host_entry(dl, "abiSearchCollect");
    lib.next = (NextFn)host_entry(dl, "abiResultsNext");
    lib.free_set = (FreeFn)host_entry(dl, "abiResultsFree");
}

static EngineHandle *open_handle(const char *const *roots, size_t n_roots) {
    EngineHandle *handle = NULL;
    const int code = lib.open(roots, n_roots, &handle);
    if (code != 0) {
        fprintf(stderr, "abiOpen: %d\n", code);
        exit(1);
    }
    return handle;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    static EngineHandle *handles[MAX_HANDLES];
    static ResultSet *sets[MAX_SETS];
    static double open_ms[MAX_HANDLES];
    int n_handles = 20, n_sets = 50, i;
    const char *literal = "return";
    const char *const *roots;
    size_t n_roots;
    long before, after;
    double handle_kib, set_kib;
    unsigned long long hits = 0;
    CollectOptions options = {sizeof(CollectOptions), SEARCH_FIXED_STRINGS, 0, 0, 0, NULL, 0, 0, 1, NULL};
    Hit hit;

    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY [-n HANDLES] [-s SETS] [-p LITERAL] ROOT...\n", argv[0]);
        return 2;
    }
    load(argv[1]);
    for (i = 2; i + 1 < argc && argv[i][0] == '-'; i += 2) {
        if (strcmp(argv[i], "-n") == 0) n_handles = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "-s") == 0) n_sets = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "-p") == 0) literal = argv[i + 1];
        else break;
    }
    if (n_handles < 1 || n_handles > MAX_HANDLES || n_sets < 1 || n_sets > MAX_SETS || i >= argc) {
        fprintf(stderr, "usage: %s LIBRARY [-n 1..%d] [-s 1..%d] [-p LITERAL] ROOT...\n", argv[0], MAX_HANDLES,
                MAX_SETS);
        return 2;
    }
    roots = (const char *const *)(argv + i);
    n_roots = (size_t)(argc - i);
    options.pattern = (const uint8_t *)literal;
    options.pattern_len = strlen(literal);

    lib.close(open_handle(roots, n_roots));
    before = host_status_kib("VmRSS");
    for (i = 0; i < n_handles; ++i) {
        const double t0 = host_now_ms();
        handles[i] = open_handle(roots, n_roots);
        open_ms[i] = host_now_ms() - t0;
    }
    after = host_status_kib("VmRSS");
    handle_kib = (double)(after - before) / n_handles;

    before = after;
    for (i = 0; i < n_sets; ++i) {
        const int code = lib.collect(handles[0], &options, &sets[i]);
        if (code != 0) {
            fprintf(stderr, "abiSearchCollect: %d\n", code);
            return 1;
        }
    }
    after = host_status_kib("VmRSS");
    set_kib = (double)(after - before) / n_sets;

    for (i = 0; i < n_sets; ++i) {
        while (lib.next(sets[i], &hit) == PRASK_FOUND) ++hits;
        lib.free_set(sets[i]);
    }
    for (i = 0; i < n_handles; ++i) lib.close(handles[i]);
    qsort(open_ms, (size_t)n_handles, sizeof open_ms[0], by_value);
    printf("handle_kib %.0f set_kib %.0f open_ms %.1f hits %llu\n", handle_kib, set_kib, open_ms[n_handles / 2], hits);
    return 0;
}

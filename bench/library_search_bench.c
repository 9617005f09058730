/* Searches of a tree through a libprask.so loaded at run time, as a host
 * program makes them: the library is opened with dlopen from the path given
 * first, so one binary times this tree's library and one built from an older
 * commit (the records and entry points are the same). Opens the working
 * directory once, then runs each pattern a number of times and prints the
 * medians of wall time, processor time (all threads) and minor page faults,
 * the peak memory over the open handle, and what was found.
 *
 *   prask-bench-library-search LIBRARY [OPTION | PATTERN]...
 *
 * Options hold for the patterns after them until changed:
 *   -r RUNS  runs per pattern (default 5)
 *   -F, -E   fixed strings, or regular expressions (default)
 *   -k       callback mode (default): abiSearch with a callback counting lines
 *   -c       collect mode: abiSearchCollect, then the whole set drained in
 *            batches of 1024 hits and freed; a run's time covers all three
 *   -q       the indexed query; "lines" is its answer, 0 or 1
 *   -s N     stop at the N-th line: the callback returns non-zero there (the
 *            collect mode keeps N hits); 0, the default, never stops
 *   -l FILE  writes the paths of the files the library searches (those with a
 *            first line), NUL-separated, for a peer to search the same set
 *
 * Output: "open_ms N rss_kb N" (VmRSS after abiOpen), then per pattern
 * "search_ms N cpu_ms N faults N peak_kb N lines N spans N bytes N pattern P".
 * peak_kb is the peak resident memory during the pattern's runs less rss_kb:
 * the peak is reset through /proc/self/clear_refs before the runs. */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>

#include "dl_host.h"
#include "prask.h"

enum { MAX_RUNS = 99, BATCH = 1024 };
enum Mode { CALLBACK, COLLECT, QUERY };

typedef int (*OpenFn)(const char *const *, size_t, EngineHandle **);
typedef void (*CloseFn)(EngineHandle *);
typedef int (*SearchFn)(EngineHandle *, const void *, size_t, const SearchOptions *, HitCallback, void *);
typedef int (*CollectFn)(EngineHandle *, const CollectOptions *, ResultSet **);
typedef int (*NextBatchFn)(ResultSet *, Hit *, size_t, size_t *);
typedef void (*FreeFn)(ResultSet *);

static struct {
    OpenFn open;
    CloseFn close;
    SearchFn search;
    CollectFn collect;
    NextBatchFn next_batch;
    FreeFn free_set;
} lib;

/* What one run found; stop is the line at which the callback stops it. */
typedef struct Tally {
    unsigned long long lines, spans, bytes, stop;
} Tally;

/* One run's costs, each taken as a median on its own. */
typedef struct Cost {
    double wall_ms, cpu_ms, faults;
} Cost;

static void load(const char *path) {
    void *dl = host_library(path);
    lib.open = (OpenFn)host_entry(dl, "abiOpen");
    lib.close = (CloseFn)host_entry(dl, "abiClose");
    lib.search = (SearchFn)host_entry(dl, "abiSearch");
    lib.collect = (CollectFn)host_entry(dl, "abiSearchCollect");
    lib.next_batch = (NextBatchFn)host_entry(dl, "abiResultsNextBatch");
    lib.free_set = (FreeFn)host_entry(dl, "abiResultsFree");
}

/* The clock, the processor time of every thread so far and the minor faults. */
static Cost process_cost(void) {
    struct rusage usage;
    Cost cost;
    getrusage(RUSAGE_SELF, &usage);
    cost.wall_ms = host_now_ms();
    cost.cpu_ms = (double)(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                  (double)(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    cost.faults = (double)usage.ru_minflt;
    return cost;
}

/* Sets VmHWM back to the current resident size. */
static void reset_peak(void) {
    FILE *refs = fopen("/proc/self/clear_refs", "w");
    if (refs == NULL || fputs("5", refs) < 0 || fclose(refs) != 0) {
        fprintf(stderr, "cannot reset the peak through /proc/self/clear_refs\n");
        exit(1);
    }
}

/* On the library's hot path: reads the fields a host reads, nothing more. */
static int count_line(void *user, const Hit *hit) {
    Tally *tally = user;
    tally->spans += hit->span_count;
    tally->bytes += hit->line_len;
    return ++tally->lines == tally->stop;
}

static int write_path(void *user, const Hit *hit) {
    fwrite(hit->path, 1, hit->path_len, (FILE *)user);
    fputc('\0', (FILE *)user);
    return 0;
}

static int collect_and_drain(EngineHandle *handle, const char *pattern, uint32_t flags, Tally *tally) {
    static Hit batch[BATCH];
    CollectOptions options = {sizeof(CollectOptions), 0, 0, 0, 0, NULL, 0, 0, 0, NULL};
    ResultSet *set = NULL;
    size_t n = 0, i;
    int code;
    options.flags = flags;
    options.pattern = (const uint8_t *)pattern;
    options.pattern_len = strlen(pattern);
    options.max_hits = tally->stop;
    code = lib.collect(handle, &options, &set);
    if (code < 0) return code;
    while ((code = lib.next_batch(set, batch, BATCH, &n)) == PRASK_FOUND)
        for (i = 0; i < n; ++i) {
            ++tally->lines;
            tally->spans += batch[i].span_count;
            tally->bytes += batch[i].line_len;
        }
    lib.free_set(set);
    return code;
}

static int by_value(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

static double median(double *values, int n) {
    qsort(values, (size_t)n, sizeof values[0], by_value);
    return values[n / 2];
}

static void time_pattern(EngineHandle *handle, const char *pattern, enum Mode mode, uint32_t flags,
                         unsigned long long stop, int runs, long rss_kb) {
    double wall[MAX_RUNS], cpu[MAX_RUNS], faults[MAX_RUNS];
    SearchOptions options = {sizeof(SearchOptions), 0, 0, 0, 0};
    Tally tally = {0, 0, 0, 0};
    int run;
    options.flags = flags | (mode == QUERY ? SEARCH_INDEXED_QUERY : 0);
    reset_peak();
    for (run = 0; run < runs; ++run) {
        Cost before = process_cost(), after;
        int code;
        memset(&tally, 0, sizeof tally);
        tally.stop = stop;
        if (mode == COLLECT)
            code = collect_and_drain(handle, pattern, flags, &tally);
        else
            code = lib.search(handle, pattern, strlen(pattern), &options, count_line, &tally);
        after = process_cost();
        if (code < 0) {
            fprintf(stderr, "search %s: %d\n", pattern, code);
            exit(1);
        }
        if (mode == QUERY) tally.lines = (unsigned long long)code;
        wall[run] = after.wall_ms - before.wall_ms;
        cpu[run] = after.cpu_ms - before.cpu_ms;
        faults[run] = after.faults - before.faults;
    }
    printf("search_ms %.0f cpu_ms %.0f faults %.0f peak_kb %ld lines %llu spans %llu bytes %llu pattern %s\n",
           median(wall, runs), median(cpu, runs), median(faults, runs), host_status_kib("VmHWM") - rss_kb, tally.lines,
           tally.spans, tally.bytes, pattern);
    fflush(stdout);
}

int main(int argc, char **argv) {
    const char *const roots[] = {"."};
    EngineHandle *handle = NULL;
    enum Mode mode = CALLBACK;
    uint32_t flags = 0;
    unsigned long long stop = 0;
    int runs = 5, i, code;
    long rss_kb;
    double t0;
    if (argc < 2) {
        fprintf(stderr, "usage: %s LIBRARY [-r RUNS] [-F|-E] [-k|-c|-q] [-s N] [-l FILE] PATTERN...\n", argv[0]);
        return 2;
    }
    load(argv[1]);
    t0 = host_now_ms();
    code = lib.open(roots, 1, &handle);
    if (code != 0) {
        fprintf(stderr, "abiOpen: %d\n", code);
        return 1;
    }
    rss_kb = host_status_kib("VmRSS");
    printf("open_ms %.0f rss_kb %ld\n", host_now_ms() - t0, rss_kb);
    fflush(stdout);
    for (i = 2; i < argc; ++i) {
        if (strcmp(argv[i], "-r") == 0 && i + 1 < argc) {
            runs = atoi(argv[++i]);
            if (runs < 1 || runs > MAX_RUNS) runs = 1;
        } else if (strcmp(argv[i], "-s") == 0 && i + 1 < argc) {
            stop = strtoull(argv[++i], NULL, 10);
        } else if (strcmp(argv[i], "-F") == 0) {
            flags |= SEARCH_FIXED_STRINGS;
        } else if (strcmp(argv[i], "-E") == 0) {
            flags &= ~(uint32_t)SEARCH_FIXED_STRINGS;
        } else if (strcmp(argv[i], "-k") == 0) {
            mode = CALLBACK;
        } else if (strcmp(argv[i], "-c") == 0) {
            mode = COLLECT;
        } else if (strcmp(argv[i], "-q") == 0) {
            mode = QUERY;
        } else if (strcmp(argv[i], "-l") == 0 && i + 1 < argc) {
            /* The empty literal with one line per file: every searched file once. */
            SearchOptions first = {sizeof(SearchOptions), SEARCH_FIXED_STRINGS | SEARCH_MAX_COUNT, 1, 0, 0};
            FILE *out = fopen(argv[++i], "wb");
            if (out == NULL || lib.search(handle, "", 0, &first, write_path, out) < 0) {
                fprintf(stderr, "cannot list the files into %s\n", argv[i]);
                return 1;
            }
            fclose(out);
        } else {
            time_pattern(handle, argv[i], mode, flags, stop, runs, rss_kb);
        }
    }
    lib.close(handle);
    return 0;
}

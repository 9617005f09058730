/* Regex against fixed-string searches of one long line through libprask.so:
 * builds, in a fresh temporary directory, an 8 MiB file that is one line of
 * minified JSON and one that is one line of 'a', opens each, and collects
 * (abiSearchCollect) each case a number of times. Prints, per case, the
 * median time, the spans found and the case.
 *
 *   prask-bench-long-line [-r RUNS] [-m MIB]
 *
 * Output: "case NAME median_ms N spans N". */
#define _POSIX_C_SOURCE 200809L

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

#include "prask.h"

struct Case {
    const char *name;
    const char *dir;
    const char *pattern;
    uint32_t flags;
};

static const struct Case kCases[] = {
    {"json_name_regex", "json", "name", 0},
    {"json_name_fixed", "json", "name", SEARCH_FIXED_STRINGS},
    {"json_id_digits_regex", "json", "\"id\":[0-9]+", 0},
    {"json_id_fixed", "json", "\"id\":", SEARCH_FIXED_STRINGS},
    {"a_regex", "a", "a", 0},
    {"a_fixed", "a", "a", SEARCH_FIXED_STRINGS},
};
enum { kCaseCount = sizeof kCases / sizeof kCases[0] };

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static void write_line(const char *path, size_t size, int json) {
    FILE *out = fopen(path, "w");
    size_t written = 0;
    unsigned long k = 0;
    char item[96];
    if (out == NULL) {
        perror(path);
        exit(2);
    }
    while (written < size) {
        int n = json ? snprintf(item, sizeof item, "{\"name\":\"item%lu\",\"id\":%lu},", k, k * 7) : 1;
        if (!json) item[0] = 'a';
        fwrite(item, 1, (size_t)n, out);
        written += (size_t)n;
        ++k;
    }
    fputc('\n', out);
    fclose(out);
}

static int compare(const void *a, const void *b) {
    double x = *(const double *)a, y = *(const double *)b;
    return x < y ? -1 : x > y;
}

/* Median milliseconds of `runs` collections; the spans of the last. */
static double run_case(EngineHandle *handle, const struct Case *c, int runs, unsigned long long *spans) {
    double times[64];
    int r;
    for (r = 0; r < runs; ++r) {
        CollectOptions options;
        ResultSet *set = NULL;
        Hit hit;
        double t0;
        memset(&options, 0, sizeof options);
        options.size = sizeof options;
        options.flags = c->flags;
        options.pattern = (const uint8_t *)c->pattern;
        options.pattern_len = strlen(c->pattern);
        t0 = now_ms();
        if (abiSearchCollect(handle, &options, &set) != 0) {
            fprintf(stderr, "%s: the search failed\n", c->name);
            exit(1);
        }
        times[r] = now_ms() - t0;
        *spans = 0;
        while (abiResultsNext(set, &hit) == 1) *spans += hit.span_count;
        abiResultsFree(set);
    }
    qsort(times, (size_t)runs, sizeof times[0], compare);
    return times[runs / 2];
}

int main(int argc, char **argv) {
    int runs = 3;
    size_t mib = 8;
    int i;
    char dir[4096];
    const char *base = getenv("TMPDIR");
    EngineHandle *handles[2] = {NULL, NULL};
    for (i = 1; i + 1 < argc; i += 2) {
        if (strcmp(argv[i], "-r") == 0) runs = atoi(argv[i + 1]);
        if (strcmp(argv[i], "-m") == 0) mib = (size_t)atoi(argv[i + 1]);
    }
    if (runs < 1 || runs > 64) runs = 3;
    snprintf(dir, sizeof dir, "%s/prask-long-line-XXXXXX", base != NULL && *base != '\0' ? base : "/tmp");
    if (mkdtemp(dir) == NULL || chdir(dir) != 0) {
        perror("temporary directory");
        return 2;
    }
    write_line("json.txt", mib << 20, 1);
    write_line("a.txt", mib << 20, 0);
    for (i = 0; i < 2; ++i) {
        const char *const one[] = {i == 0 ? "json.txt" : "a.txt"};
        if (abiOpen(one, 1, &handles[i]) != 0) {
            fprintf(stderr, "abiOpen failed\n");
            return 1;
        }
    }
    for (i = 0; i < kCaseCount; ++i) {
        unsigned long long spans = 0;
        const double ms = run_case(handles[kCases[i].dir[0] == 'a' ? 1 : 0], &kCases[i], runs, &spans);
        printf("case %s median_ms %.1f spans %llu\n", kCases[i].name, ms, spans);
    }
    abiClose(handles[0]);
    abiClose(handles[1]);
    unlink("json.txt");
    unlink("a.txt");
    if (chdir("/") == 0) rmdir(dir);
    return 0;
}

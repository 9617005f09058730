/* abiOpen then abiClose of libprask.so over the roots given (default "."),
 * as a host program calls them: prints the open and close wall times and the
 * process's peak resident memory before and after the open (getrusage), so
 * the script beside it can compare them with the bytes the index holds.
 *
 *   prask-bench-library-open [ROOT...]
 *
 * Output, one line: open_ms N close_ms N base_kib N peak_kib N */
#define _POSIX_C_SOURCE 200809L

#include <stdio.h>
#include <sys/resource.h>
#include <time.h>

#include "prask.h"

static double now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

static long peak_kib(void) {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int main(int argc, char **argv) {
    const char *const here[] = {"."};
    const char *const *roots = argc > 1 ? (const char *const *)(argv + 1) : here;
    const size_t n_roots = argc > 1 ? (size_t)(argc - 1) : 1;
    EngineHandle *handle = NULL;
    const long base = peak_kib();
    const double t0 = now_ms();
    const int code = abiOpen(roots, n_roots, &handle);
    const double t1 = now_ms();
    const long peak = peak_kib();
    if (code != 0) {
        fprintf(stderr, "abiOpen: %d\n", code);
        return 1;
    }
    abiClose(handle);
    const double t2 = now_ms();
    printf("open_ms %.0f close_ms %.0f base_kib %ld peak_kib %ld\n", t1 - t0, t2 - t1, base, peak);
    return 0;
}

/* What the benches that load a libprask.so at run time share: the library
 * opened with dlopen and its entry points looked up (either failing ends the
 * process with a message), the monotonic clock, and the figures of
 * /proc/self/status. Static functions: each bench includes it once, after
 * defining _POSIX_C_SOURCE. */
#ifndef PRASK_BENCH_DL_HOST_H
#define PRASK_BENCH_DL_HOST_H

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static void *host_library(const char *path) {
    void *dl = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (dl == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        exit(1);
    }
    return dl;
}

static void *host_entry(void *dl, const char *name) {
    void *address = dlsym(dl, name);
    if (address == NULL) {
        fprintf(stderr, "%s: %s\n", name, dlerror());
        exit(1);
    }
    return address;
}

static double host_now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

/* A "Vm...:" figure of /proc/self/status in KiB, or -1. */
static long host_status_kib(const char *field) {
    char line[256];
    long kib = -1;
    size_t n = strlen(field);
    FILE *status = fopen("/proc/self/status", "r");
    if (status == NULL) return -1;
    while (fgets(line, sizeof line, status) != NULL)
        if (strncmp(line, field, n) == 0 && line[n] == ':') kib = strtol(line + n + 1, NULL, 10);
    fclose(status);
    return kib;
}

#endif

/* prask.h: the C interface of prask's exact-search engine (libprask.so).
 *
 * A caller opens a handle over root directories, searches it any number of
 * times, and closes it. Records are little-endian with natural alignment (the
 * x86-64 C layout); their sizes and offsets are part of the interface. Every
 * function returns a code rather than raising anything or ending the process:
 *
 *    1  a search reported at least one line; a drain call delivered hits
 *    0  success; a search reported nothing
 *   -1  the query was refused, or the index's time budget ran out
 *   -2  an error: out of memory, or another error of the search
 *   -3  abiOpen: an error other than those given -2 or -4
 *   -4  invalid arguments (a bad options record, a null required pointer)
 *
 * Plain C99; a C++ program includes it as it stands. */
#ifndef PRASK_H
#define PRASK_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__)
#define PRASK_API __attribute__((visibility("default")))
#else
#define PRASK_API
#endif

#ifdef __cplusplus
#define PRASK_NOEXCEPT noexcept
extern "C" {
#else
#define PRASK_NOEXCEPT
#endif

/* The interface revision abiVersion returns. */
#define PRASK_ABI_VERSION 2

/* Bits of SearchOptions.flags and CollectOptions.flags. */
enum SearchFlags {
    SEARCH_FIXED_STRINGS = 0x01, /* the pattern is a literal */
    SEARCH_IGNORE_CASE = 0x02,
    SEARCH_WHOLE_WORDS = 0x04,   /* a match counts only between non-word characters */
    SEARCH_INDEXED_QUERY = 0x08, /* abiSearch: only whether some file matches */
    SEARCH_MAX_COUNT = 0x10,     /* max_count is in force */
    SEARCH_SMART_CASE = 0x20,    /* caseless unless the pattern holds an upper-case letter */
    SEARCH_NO_UNICODE = 0x40,
    SEARCH_INVERT_MATCH = 0x80   /* report the lines that do not match */
};

typedef struct EngineHandle EngineHandle;
typedef struct ResultSet ResultSet;

typedef struct SearchOptions {
    uint32_t size;  /* must be 32 */
    uint32_t flags; /* SearchFlags */
    uint64_t max_count; /* per-file limit of matching lines (SEARCH_MAX_COUNT) */
    uint64_t before_context;
    uint64_t after_context;
} SearchOptions;

typedef struct HitSpan {
    const uint8_t *abs; /* line + start */
    uint64_t len;       /* end - start */
    uint64_t start;     /* byte offset of the match in the line */
    uint64_t end;       /* byte offset just past it */
} HitSpan;

/* One reported line. Nothing here is NUL-terminated. */
typedef struct Hit {
    const uint8_t *path; /* as the index stores it */
    uint64_t path_len;
    uint64_t line_number; /* 1-based */
    const uint8_t *line;
    uint64_t line_len;    /* without the '\n'; a '\r' before it stays */
    const HitSpan *spans; /* ascending */
    uint64_t span_count;
    uint32_t is_context;  /* 0 a matching line, 1 a context line */
} Hit;

/* Called once per reported line, on the searching thread; non-zero stops the
 * search. The hit and what it points to are valid during the call only. */
typedef int (*HitCallback)(void *user, const Hit *hit);

typedef struct CollectOptions {
    uint32_t size;  /* must be 72 */
    uint32_t flags; /* SearchFlags; SEARCH_INDEXED_QUERY is ignored */
    uint64_t max_count;
    uint64_t before_context;
    uint64_t after_context;
    const uint8_t *pattern; /* may be null when pattern_len is 0 */
    uint64_t pattern_len;
    uint64_t timeout_ns;    /* 0: no time limit */
    uint64_t max_hits;      /* 0: keep every hit */
    const volatile uint8_t *cancel; /* may be null; bit 0 set stops the search */
} CollectOptions;

/* Always PRASK_ABI_VERSION. */
PRASK_API int abiVersion(void) PRASK_NOEXCEPT;

/* Opens a handle over n_roots NUL-terminated root paths (none: the working
 * directory) and stores it through out: 0, or -2, -3, -4 with nothing stored. */
PRASK_API int abiOpen(const char *const *roots, size_t n_roots, EngineHandle **out) PRASK_NOEXCEPT;

/* Releases the handle; no other call on it may be running. NULL does nothing,
 * and so does a call from a callback of a search on this handle. */
PRASK_API void abiClose(EngineHandle *handle) PRASK_NOEXCEPT;

/* Reports every matching line to callback(user, hit): 1, 0, -1, -2, -4.
 * pattern may be null when pattern_len is 0. A callback that searches its own
 * handle gets -4. */
PRASK_API int abiSearch(EngineHandle *handle, const void *pattern, size_t pattern_len, const SearchOptions *options,
                        HitCallback callback, void *user) PRASK_NOEXCEPT;

/* A reserved entry: -4 for arguments it does not accept, else -1 (or -2). */
PRASK_API int abiQueryKind(EngineHandle *handle, uint32_t kind, const SearchOptions *options, const void *reserved,
                           void **out) PRASK_NOEXCEPT;

/* Writes the distinct trigram keys of data (bytes b0 b1 b2 give
 * b0 << 16 | b1 << 8 | b2), ascending, to the front of out, which must have
 * room for len - 2 keys; returns their number (0 when len is below 3). */
PRASK_API size_t abiTrigrams(const void *data, size_t len, uint32_t *out) PRASK_NOEXCEPT;

/* Runs a search that keeps its hits in a result set stored through out: 0,
 * -1, -2, -4. The set outlives the handle; free it with abiResultsFree. */
PRASK_API int abiSearchCollect(EngineHandle *handle, const CollectOptions *options, ResultSet **out) PRASK_NOEXCEPT;

/* The next hit of the set: 1 written, 0 none left, -4, -2. Its spans stay
 * valid until the next drain call on the set. */
PRASK_API int abiResultsNext(ResultSet *set, Hit *out) PRASK_NOEXCEPT;

/* Up to max hits into out, their number through n_out: 1, 0, -4, -2. */
PRASK_API int abiResultsNextBatch(ResultSet *set, Hit *out, size_t max, size_t *n_out) PRASK_NOEXCEPT;

/* 1 when the search found a line to report, else 0. */
PRASK_API int abiResultsStatus(ResultSet *set) PRASK_NOEXCEPT;

PRASK_API void abiResultsFree(ResultSet *set) PRASK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* PRASK_H */

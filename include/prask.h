/* prask.h: the C interface of prask's exact-search engine (libprask.so).
 *
 * A caller opens a handle over root folders (or files), searches it any
 * number of times, and closes it. Every search first brings the handle's
 * index in line with the files on disk, so it answers for the tree as it is
 * at the call. Plain C99; a C++ program includes it as it stands. Link with
 * -lprask (`pkg-config --cflags --libs prask`).
 *
 * Records are little-endian with natural alignment (the x86-64 C layout);
 * their sizes and offsets are part of the interface. No function raises a
 * signal, throws, or ends the process on an error: each returns a code.
 *
 * What an open handle does to the process
 * - Signals: while at least one handle is open, SIGPIPE and SIGIO have a
 *   do-nothing handler (a write to a closed pipe then fails with EPIPE instead
 *   of ending the process). The handlers in place at the first abiOpen come
 *   back when the last handle closes. A host that sets its own handlers for
 *   these two signals while a handle is open loses them at that last close.
 * - Environment: read, never written. ZODE_DIR names the state directory;
 *   without it, the state directory is .zode in the nearest of the working
 *   directory and its 40 ancestors that holds .zode or .git. It is found at
 *   each abiOpen and kept with the handle. ZODE_SKIP, ZODE_CHARTER and
 *   ZODE_NO_CONFIG name folders no search enters (see Searched files).
 *   ZODE_WORKERS (threads of the walk every search begins with),
 *   ZODE_NO_KILN, ZODE_NO_COVER, ZODE_NO_CREST, ZODE_NO_PLAN and
 *   ZODE_NO_CALIBRATE turn internal accelerations off (the answers stay the
 *   same); ZODE_TRACE is read, but the library's trace and diagnostics go
 *   nowhere.
 * - Files: the state directory's content.shard, tree.root and pair.gen are
 *   read when present (copies of the tree's files kept by sibling tools);
 *   nothing is ever written to disk. Without them the files are read from
 *   the tree. abiOpen copies every stored copy it serves from the shard into
 *   the handle's own memory and then closes the shard: truncating, rewriting
 *   or removing the shard afterwards never raises a signal and never changes
 *   what that handle's searches report; a handle opened while the shard is
 *   broken or changing reads those files from disk. A stored copy is served
 *   while the file's modification and change times are older than the
 *   shard's build time and its size equals the file's: a file rewritten with
 *   its old times and the same length is searched as the shard holds it.
 * - Links: a symbolic link below a root is never followed, also when a file
 *   or directory is swapped for one while a search runs.
 * - Memory: a handle holds the text of every file its searches read (see
 *   Searched files; binary files among them, though they report no line),
 *   with a trigram index and per-file profiles: plan for somewhat more than
 *   the bytes of the tree's files, for as long as the handle is open. A
 *   search scanned in parallel holds up to about 64 MiB of lines found ahead
 *   of the callback, whatever the tree holds; a result set holds copies of
 *   what it keeps.
 * - Threads: abiOpen and each search start worker threads (16 MiB stacks)
 *   and join them all before returning; none outlives a call.
 *
 * Threads
 * - abiOpen may be called from several threads at once; handles are
 *   independent of each other.
 * - Several threads may search one handle at once (abiSearch,
 *   abiSearchCollect). A search first brings the index up to date under the
 *   handle's lock taken exclusively, so it waits until every search then
 *   running on the handle has ended, its callbacks included (a collect's
 *   timeout_ns and cancel bound that wait): the searches of one handle run
 *   largely one after another. Searches that must run side by side need
 *   handles of their own.
 * - A callback may search other handles. Where callbacks on two threads
 *   search each other's handles, one of those searches returns
 *   PRASK_REFUSED instead of waiting forever (see HitCallback).
 * - abiClose must not run while any other call on the handle runs, and the
 *   handle must not be used after it.
 * - A result set has no lock: one thread at a time may use it.
 *
 * Searched files: a handle searches every regular file below its roots but
 * those the ignore rules leave out (.ignore and .rgignore files; .gitignore
 * files and git's excludes inside a git repository), hidden files and folders
 * (names that begin with '.'), and folders of a skipped name: the built-in
 * ones (.git, node_modules, build, target, vendor and others), the names of
 * ZODE_SKIP (split on spaces, ',' and ':'), the charter's skip list (in
 * .divazuz.avur, looked for in the working directory and up to 40 folders
 * above it, up to the first that holds .git, or in the file ZODE_CHARTER
 * names; none under ZODE_NO_CONFIG or when the file cannot be parsed) and the
 * names in skips.list in the state directory, 32 names at most from these
 * three. A file given as a root is searched even when it is hidden or an
 * ignore rule names it. Symbolic links below a root are not followed. Files
 * of every size are searched, but a binary file, one with a NUL byte in its
 * first 8 KiB, reports no line (a UTF-16 file that begins with its byte-order
 * mark is read as UTF-8 text and is no binary file).
 *
 * Paths: a hit's path is the root in its lexical normal form (see abiOpen),
 * '/' and the file's path below it, made relative to the working directory
 * when the file lies inside it: root "src/" or "./src" gives "src/a.c", "."
 * gives "./a.c", no root at all gives "a.c"; root "/w" with the working
 * directory /w/src gives "a.c" for /w/src/a.c and "/w/b.c" for /w/b.c. */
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

/* The interface revision abiVersion returns; also the N of libprask.so.N. */
#define PRASK_ABI_VERSION 2

/* The return codes. Each function below lists the ones it gives. */
enum PraskCode {
    PRASK_FOUND = 1,       /* a search reported at least one line; a drain call delivered hits */
    PRASK_OK = 0,          /* success; a search reported nothing; a drain call found no hit left */
    PRASK_REFUSED = -1,    /* the query was refused: a pattern the engine does not take (a syntax
                              error among them), a tree the index cannot vouch for (a root or a
                              directory below it that is missing or cannot be read), or a search
                              from a callback whose wait for another handle would never end (see
                              HitCallback) */
    PRASK_ERROR = -2,      /* out of memory, or another error of the call */
    PRASK_OPEN_FAILED = -3, /* abiOpen: any error not given PRASK_ERROR or PRASK_INVALID (a root
                               that is missing or cannot be read is none: see abiOpen) */
    PRASK_INVALID = -4     /* invalid arguments: a bad options record, a null required pointer, or a
                              call a callback makes on the handle its search runs on */
};

/* Bits of SearchOptions.flags and CollectOptions.flags; other bits give PRASK_INVALID. */
enum SearchFlags {
    SEARCH_FIXED_STRINGS = 0x01, /* the pattern is a literal, not a regular expression */
    SEARCH_IGNORE_CASE = 0x02,   /* caseless matching */
    SEARCH_WHOLE_WORDS = 0x04,   /* a match counts only between non-word characters */
    SEARCH_INDEXED_QUERY = 0x08, /* abiSearch: only whether some file has a line to report */
    SEARCH_MAX_COUNT = 0x10,     /* max_count is in force */
    SEARCH_SMART_CASE = 0x20,    /* caseless unless the pattern holds an upper-case letter */
    SEARCH_NO_UNICODE = 0x40,    /* byte matching: classes, '.' and \w see bytes, not UTF-8 */
    SEARCH_INVERT_MATCH = 0x80   /* report the lines that do not match */
};

/* The pattern: a regular expression over the bytes of one line (a match
 * never crosses a '\n'), unless SEARCH_FIXED_STRINGS. The syntax: literals,
 * '.', classes ([a-z], [[:alpha:]], [\w&&[^_]], \d \w \s, \p{Greek}, \N{name}),
 * groups ((...), (?:...), (?P<name>...)), alternation, the repetitions
 * * + ? {n,m} and their lazy forms, anchors ^ $ \A \z, word boundaries \b \B
 * \< \>, and flag groups (?i:...) (?s:...) (?x:...) (?u:...). There are
 * no back-references and no look-around; a pattern the engine does not take
 * is refused (PRASK_REFUSED). The empty pattern matches every line. Patterns
 * and lines are read as UTF-8 unless SEARCH_NO_UNICODE. */

typedef struct EngineHandle EngineHandle;
typedef struct ResultSet ResultSet;

typedef struct SearchOptions {
    uint32_t size;           /* must be 32 */
    uint32_t flags;          /* SearchFlags */
    uint64_t max_count;      /* per-file limit of matching lines (SEARCH_MAX_COUNT); lines that
                                match within the after_context of the last counted one are still
                                reported as matching lines, so a file can give more */
    uint64_t before_context; /* lines reported before each matching line */
    uint64_t after_context;  /* lines reported after each matching line */
} SearchOptions;

typedef struct HitSpan {
    const uint8_t *abs; /* line + start */
    uint64_t len;       /* end - start */
    uint64_t start;     /* byte offset of the match in the line */
    uint64_t end;       /* byte offset just past it */
} HitSpan;

/* One reported line. Nothing here is NUL-terminated. How long the pointers
 * stay valid depends on where the hit came from: see HitCallback and
 * abiResultsNext. */
typedef struct Hit {
    const uint8_t *path;  /* see Paths above */
    uint64_t path_len;
    uint64_t line_number; /* 1-based */
    const uint8_t *line;
    uint64_t line_len;    /* without the '\n'; a '\r' before it stays */
    const HitSpan *spans; /* the matches in the line, ascending; none for an inverted match */
    uint64_t span_count;
    uint32_t is_context;  /* 0 a matching line, 1 a context line */
} Hit;

/* Called once per reported line, in path order and line order, on the thread
 * that called abiSearch; a non-zero return stops the search. The hit and all
 * it points to (path, line, spans) are valid during the call only: copy what
 * you keep. The callback must not close the handle or search it again (those
 * calls do nothing and give PRASK_INVALID); it may use other handles. A search
 * it starts on another handle waits, like any search, until that handle's
 * running searches end, except where the wait would never end: when one of
 * them runs on a thread that is itself waiting, directly or through other
 * such threads, for a handle this thread is searching (callbacks on two
 * threads that search each other's handles). That search then returns
 * PRASK_REFUSED at once, reporting nothing; the other waits until the refused
 * thread's search has ended and gets its answer. A refused search may be
 * tried again once the outer search has returned. */
typedef int (*HitCallback)(void *user, const Hit *hit);

typedef struct CollectOptions {
    uint32_t size;           /* must be 72 */
    uint32_t flags;          /* SearchFlags; SEARCH_INDEXED_QUERY is ignored */
    uint64_t max_count;      /* as in SearchOptions */
    uint64_t before_context;
    uint64_t after_context;
    const uint8_t *pattern;  /* may be null when pattern_len is 0 */
    uint64_t pattern_len;
    uint64_t timeout_ns;     /* 0: no time limit; else the search stops, keeping what it has, after this
                                long; also a wait for the handle (see abiSearchCollect) */
    uint64_t max_hits;       /* 0: keep every hit; else stop after keeping this many */
    const volatile uint8_t *cancel; /* may be null; bit 0 set (by any thread) stops the search, also
                                       a wait for the handle */
} CollectOptions;

/* PRASK_ABI_VERSION. Safe from any thread at any time. */
PRASK_API int abiVersion(void) PRASK_NOEXCEPT;

/* Opens a handle over n_roots NUL-terminated root paths (n_roots 0: the
 * working directory) and stores it through out. The root strings are copied;
 * they need not outlive the call. A root is a folder, or a file, which is
 * searched even when it is hidden or an ignore rule names it. Each root is
 * taken in its lexical normal form, read from its bytes alone: "." parts,
 * empty parts and trailing '/' bytes dropped, and each ".." taking away the
 * part before it, also where that part is a symbolic link ("./src//" is
 * "src", "src/../lib" is "lib", "src/.." is "."); a ".." at the start of a
 * relative root stays.
 *
 * Fixed at open, from the working directory at that moment: the roots, the
 * state directory and its content shard, and where the working directory
 * lies in the indexed tree. A later change of the process's working
 * directory or of ZODE_DIR does not change which files a handle searches or
 * which stored copies it serves: while the process is in another directory,
 * the handle reports its files under the real path of the directory it was
 * opened in, joined with each relative root: relative to the new working
 * directory when they lie inside it, else absolute, without "." or ".."
 * parts. Root "." opened in /w gives "a.c" for /w/src/a.c and "/w/b.c" for
 * /w/b.c while the process is in /w/src, and "w/b.c" while it is in /; root
 * "../src" opened in /w/sub gives "a.c" in /w/src. The files themselves are
 * not fixed: each search sees the tree as it is then.
 *
 * Returns PRASK_OK; PRASK_INVALID when out or roots (with n_roots above 0) or
 * one of the roots is null; PRASK_ERROR when memory runs out; PRASK_OPEN_FAILED
 * for any other error. A root that is missing or cannot be read is no error
 * here: the handle opens, and each search on it is refused (PRASK_REFUSED)
 * until the root can be read. On failure nothing is stored through out and
 * nothing stays allocated. */
PRASK_API int abiOpen(const char *const *roots, size_t n_roots, EngineHandle **out) PRASK_NOEXCEPT;

/* Releases the handle and everything it holds. A null handle does nothing,
 * and so does a call from a callback of a search on this handle. No other
 * call on the handle may be running. Result sets from it stay valid. */
PRASK_API void abiClose(EngineHandle *handle) PRASK_NOEXCEPT;

/* Reports every matching line (and its context lines) to
 * callback(user, hit), file by file in path order.
 *
 * pattern holds pattern_len bytes (no NUL needed) and may be null when
 * pattern_len is 0. callback may be null only when no line can be reported:
 * with SEARCH_INDEXED_QUERY (the answer is the return code alone) or with
 * SEARCH_MAX_COUNT and max_count 0.
 *
 * Returns PRASK_FOUND when a line was reported (or the callback stopped the
 * search; with SEARCH_INDEXED_QUERY: when some file has a line to report),
 * PRASK_OK when none was, PRASK_REFUSED, PRASK_ERROR (lines reported before
 * stay reported), or PRASK_INVALID: a null handle or options, an options
 * size other than 32, unknown flags, a null pattern with a length, a null
 * callback where one is needed, or a call from a callback of a search on the
 * same handle. */
PRASK_API int abiSearch(EngineHandle *handle, const void *pattern, size_t pattern_len, const SearchOptions *options,
                        HitCallback callback, void *user) PRASK_NOEXCEPT;

/* A reserved entry that answers no query: PRASK_INVALID for a null handle,
 * options or out, an options size other than 32, flags above 0x1ff, or a kind
 * other than 17; otherwise PRASK_REFUSED (PRASK_ERROR when memory runs out).
 * Nothing is stored through out; reserved is never read. */
PRASK_API int abiQueryKind(EngineHandle *handle, uint32_t kind, const SearchOptions *options, const void *reserved,
                           void **out) PRASK_NOEXCEPT;

/* Writes the distinct trigram keys of data (bytes b0 b1 b2 give
 * b0 << 16 | b1 << 8 | b2), ascending, to the front of out, which must have
 * room for len - 2 keys; returns their number: 0 when len is below 3 or data
 * or out is null. Uses no handle; safe from any thread. */
PRASK_API size_t abiTrigrams(const void *data, size_t len, uint32_t *out) PRASK_NOEXCEPT;

/* Runs the search abiSearch runs and keeps its hits, with copies of their
 * paths and lines, in a new result set stored through out. A limit reached
 * (timeout_ns, max_hits, cancel) is no error: the set holds what was kept.
 *
 * timeout_ns and cancel also end the wait for the handle while other
 * searches on it run (see Threads above): when the time is up or the bit is
 * set during that wait, the call returns PRASK_OK with an empty set. They do
 * not bound the check of the tree's files that follows the wait (every
 * search begins with it: the walk of the roots and the re-reading of changed
 * files); it runs to its end, and the limits are read again after it.
 *
 * Returns PRASK_OK with the set stored; PRASK_REFUSED, PRASK_ERROR, or
 * PRASK_INVALID (a null handle, options or out, a size other than 72, unknown
 * flags, a null pattern with a length, a call from a callback of a search on
 * the same handle), with nothing stored. The set outlives the handle: it may
 * be drained and freed after abiClose. Free it with abiResultsFree. */
PRASK_API int abiSearchCollect(EngineHandle *handle, const CollectOptions *options, ResultSet **out) PRASK_NOEXCEPT;

/* Writes the set's next hit through out: PRASK_FOUND; PRASK_OK when none is
 * left (nothing written); PRASK_INVALID for a null set or out; PRASK_ERROR
 * when memory runs out (the hit is lost). The hit's path and line stay valid
 * until abiResultsFree of the set; its spans only until the next drain call
 * (abiResultsNext, abiResultsNextBatch) or abiResultsFree on the set. */
PRASK_API int abiResultsNext(ResultSet *set, Hit *out) PRASK_NOEXCEPT;

/* Writes up to max of the set's next hits to out[0..max) and their number
 * through n_out: PRASK_FOUND; PRASK_OK when none is left or max is 0 (out may
 * then be null); PRASK_INVALID for a null set or n_out (nothing stored), or a
 * null out with max above 0; PRASK_ERROR when memory runs out (those hits are
 * lost). Lifetimes as for abiResultsNext: the spans of all the hits of one
 * batch share a buffer that the next drain call reuses. */
PRASK_API int abiResultsNextBatch(ResultSet *set, Hit *out, size_t max, size_t *n_out) PRASK_NOEXCEPT;

/* 1 when the search found a line to report (also when a limit stopped it
 * before the line was kept), else 0; PRASK_INVALID for a null set. */
PRASK_API int abiResultsStatus(ResultSet *set) PRASK_NOEXCEPT;

/* Frees the set and every hit it handed out. A null set does nothing. */
PRASK_API void abiResultsFree(ResultSet *set) PRASK_NOEXCEPT;

#ifdef __cplusplus
}
#endif

#endif /* PRASK_H */

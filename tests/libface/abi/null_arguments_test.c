/* Every entry of libprask.so called with each of its pointer arguments null,
 * one at a time, the others valid: the code prask.h promises, nothing stored
 * through an out pointer, and no crash. Also the code names' numbers, which
 * are part of the interface. */
#define _POSIX_C_SOURCE 200809L

#include <stddef.h>
#include <stdint.h>

#include "c_fixture.h"
#include "prask.h"

/* Checked at compile time: renumbering a code stops the build instead of failing a run. */
_Static_assert(PRASK_FOUND == 1 && PRASK_OK == 0 && PRASK_REFUSED == -1, "codes 1 to -1");
_Static_assert(PRASK_ERROR == -2 && PRASK_OPEN_FAILED == -3 && PRASK_INVALID == -4, "codes -2 to -4");

/* Counts calls through the int that user points to. Returning 0 lets the search go on. */
static int count_hit(void *user, const Hit *hit) {
    (void)hit;
    ++*(int *)user;
    return 0;
}

/* One call's result beside the one promised. */
struct Case {
    /* Both the text printed on a mismatch and the only link back to the failing call, so it names
       the argument that is null. */
    const char *call;
    /* Wide enough for the int codes and for the size_t counts of abiTrigrams alike. */
    long long got;
    long long want;
};

/* Goes through the whole table even after a mismatch, adding one to failures for each, so a single
   run shows every wrong code. */
static void check_cases(const struct Case *cases, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (cases[i].got != cases[i].want) {
            fprintf(stderr, "%s gave %lld, not %lld\n", cases[i].call, cases[i].got, cases[i].want);
            ++failures;
        }
    }
}

int main(void) {
    const char *dir = enter_fixture_tree();
    const char *roots[] = {"src"};
    const char *with_null[] = {"src", NULL};
    /* The address of a local serves as a marker that is compared and never dereferenced. Starting
       from null instead would hide a call that stores null on failure. */
    EngineHandle *const no_handle = (EngineHandle *)&roots;
    EngineHandle *handle = no_handle;
    EngineHandle *unset = no_handle;
    ResultSet *const no_set = (ResultSet *)&roots;
    ResultSet *set = no_set;
    ResultSet *kept = NULL;
    /* The fields are filled by position: size, flags, max_count, before_context, after_context. */
    SearchOptions options = {sizeof(SearchOptions), 0, 0, 0, 0};
    SearchOptions indexed = {sizeof(SearchOptions), SEARCH_INDEXED_QUERY, 0, 0, 0};
    /* The flag turns the limit on and the limit is 0, so no line can be reported. */
    SearchOptions none = {sizeof(SearchOptions), SEARCH_MAX_COUNT, 0, 0, 0};
    CollectOptions collect;
    CollectOptions no_pattern;
    Hit hit;
    Hit batch[2];
    /* Starts at a value other than 0 so that the 0 stored by a refused batch call can be seen. */
    size_t n = 7;
    /* Any recognisable address would do; it is compared with &n after the calls. */
    void *kind_out = &n;
    uint32_t keys[4];
    int hits = 0;

    memset(&collect, 0, sizeof collect);
    collect.size = sizeof collect;
    collect.pattern = (const uint8_t *)"int";
    collect.pattern_len = 3;
    /* The copy keeps pattern_len at 3, which makes the null pattern invalid. A null pattern of
       length 0 is accepted, as the abiSearch call near the end shows. */
    no_pattern = collect;
    no_pattern.pattern = NULL;

    /* The handle and the kept set must exist before the table, whose initializers already make the
       calls. */
    CHECK_EQ(abiOpen(roots, 1, &handle), PRASK_OK);
    CHECK_EQ(abiSearchCollect(handle, &collect, &kept), PRASK_OK);
    {
        /* The library is called while this array is being initialised, and C leaves the order of
           those calls open. No entry may therefore rely on what another one did; check_cases only
           compares the results afterwards. */
        const struct Case cases[] = {
            {"abiOpen(NULL, 1, out)", abiOpen(NULL, 1, &unset), PRASK_INVALID},
            {"abiOpen(roots with a null root)", abiOpen(with_null, 2, &unset), PRASK_INVALID},
            {"abiOpen(roots, 1, NULL)", abiOpen(roots, 1, NULL), PRASK_INVALID},
            {"abiSearch(NULL handle)", abiSearch(NULL, "int", 3, &options, count_hit, &hits), PRASK_INVALID},
            {"abiSearch(NULL pattern, 3)", abiSearch(handle, NULL, 3, &options, count_hit, &hits), PRASK_INVALID},
            {"abiSearch(NULL options)", abiSearch(handle, "int", 3, NULL, count_hit, &hits), PRASK_INVALID},
            {"abiSearch(NULL callback)", abiSearch(handle, "int", 3, &options, NULL, NULL), PRASK_INVALID},
            {"abiSearch(NULL handle, indexed)", abiSearch(NULL, "int", 3, &indexed, NULL, NULL), PRASK_INVALID},
            {"abiSearch(NULL handle, max 0)", abiSearch(NULL, "int", 3, &none, NULL, NULL), PRASK_INVALID},
            {"abiSearchCollect(NULL handle)", abiSearchCollect(NULL, &collect, &set), PRASK_INVALID},
            {"abiSearchCollect(NULL options)", abiSearchCollect(handle, NULL, &set), PRASK_INVALID},
            {"abiSearchCollect(NULL out)", abiSearchCollect(handle, &collect, NULL), PRASK_INVALID},
            {"abiSearchCollect(NULL pattern, 3)", abiSearchCollect(handle, &no_pattern, &set), PRASK_INVALID},
            {"abiQueryKind(NULL handle)", abiQueryKind(NULL, 17, &options, NULL, &kind_out), PRASK_INVALID},
            {"abiQueryKind(NULL options)", abiQueryKind(handle, 17, NULL, NULL, &kind_out), PRASK_INVALID},
            {"abiQueryKind(NULL out)", abiQueryKind(handle, 17, &options, NULL, NULL), PRASK_INVALID},
            {"abiQueryKind(NULL reserved)", abiQueryKind(handle, 17, &options, NULL, &kind_out), PRASK_REFUSED},
            {"abiTrigrams(NULL data)", (long long)abiTrigrams(NULL, 4, keys), 0},
            {"abiTrigrams(NULL out)", (long long)abiTrigrams("abcd", 4, NULL), 0},
            {"abiResultsNext(NULL set)", abiResultsNext(NULL, &hit), PRASK_INVALID},
            {"abiResultsNext(NULL out)", abiResultsNext(kept, NULL), PRASK_INVALID},
            {"abiResultsNextBatch(NULL set)", abiResultsNextBatch(NULL, batch, 2, &n), PRASK_INVALID},
            {"abiResultsNextBatch(NULL out)", abiResultsNextBatch(kept, NULL, 2, &n), PRASK_INVALID},
            {"abiResultsNextBatch(NULL n_out)", abiResultsNextBatch(kept, batch, 2, NULL), PRASK_INVALID},
            {"abiResultsStatus(NULL)", abiResultsStatus(NULL), PRASK_INVALID},
        };
        check_cases(cases, sizeof cases / sizeof cases[0]);
    }
    /* Failures store nothing; the batch with a null out stored 0 first. */
    CHECK(unset == no_handle);
    CHECK(set == no_set);
    CHECK(kind_out == &n);
    /* Was 7 before the table. */
    CHECK_EQ(n, 0);
    /* Has to come before the search with an empty pattern below, which passes the same counter and
       does find lines. */
    CHECK_EQ(hits, 0);
    /* Null where nothing is needed: no callback where no line is reported,
     * no out for an empty batch, and the no-op close and free. */
    CHECK_EQ(abiSearch(handle, "int", 3, &indexed, NULL, NULL), PRASK_FOUND);
    /* The same pattern is found by the indexed search above; here the limit of 0 turns the answer
       into PRASK_OK. */
    CHECK_EQ(abiSearch(handle, "int", 3, &none, NULL, NULL), PRASK_OK);
    /* With length 0 the pattern pointer isn't needed: the empty pattern matches. */
    CHECK_EQ(abiSearch(handle, NULL, 0, &options, count_hit, &hits), PRASK_FOUND);
    /* Asks for no hits, so the set must still stand at its first one for the checks that follow. */
    CHECK_EQ(abiResultsNextBatch(kept, NULL, 0, &n), PRASK_OK);
    /* The refused calls consumed nothing of the set. */
    CHECK_EQ(abiResultsStatus(kept), 1);
    CHECK_EQ(abiResultsNext(kept, &hit), PRASK_FOUND);
    CHECK_EQ(hit.line_number, 1);
    abiClose(NULL);
    abiResultsFree(NULL);
    abiResultsFree(kept);
    abiClose(handle);
    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

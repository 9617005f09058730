/* libprask.so opened at run time, as a host program that links nothing of
 * it would: every exported name resolves, and the functions work through the
 * looked-up pointers. The library is unloaded afterwards. */
#define _POSIX_C_SOURCE 200809L

#include <dlfcn.h>
#include <stdint.h>

#include "c_fixture.h"
#include "prask.h"

/* Each name is looked up by the loop in main, but just four of them are also called, so for the
   others the test proves presence and not behaviour. A new export has to be added here by hand to
   be covered. */
static const char *const exported[] = {
    "abiVersion",          "abiOpen",          "abiClose",       "abiSearch",
    "abiQueryKind",        "abiTrigrams",      "abiSearchCollect", "abiResultsNext",
    "abiResultsNextBatch", "abiResultsStatus", "abiResultsFree",
};

/* Object pointer to function pointer, the POSIX way. */
#define LOOKUP(library, name, into)                 \
    do {                                            \
        void *symbol_ = dlsym(library, name);       \
        CHECK(symbol_ != NULL);                     \
        memcpy(&(into), &symbol_, sizeof symbol_);  \
    } while (0)

/* dlsym yields untyped addresses, so the compiler can't compare these types with the declarations
   in prask.h. A changed signature must be repeated here, or the call goes through the wrong type. */
typedef int (*VersionFn)(void);
typedef int (*OpenFn)(const char *const *, size_t, EngineHandle **);
typedef void (*CloseFn)(EngineHandle *);
typedef size_t (*TrigramsFn)(const void *, size_t, uint32_t *);

int main(void) {
    const char *dir = enter_fixture_tree();
    const char *const roots[] = {".", "src"};
    /* RTLD_NOW binds undefined functions at load, so an unresolved one fails here instead of at
       its first call. RTLD_LOCAL keeps the library's names out of the global scope. */
    void *library = dlopen(PRASK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    size_t i;
    VersionFn version = NULL;
    OpenFn open_handle = NULL;
    CloseFn close_handle = NULL;
    TrigramsFn trigrams = NULL;
    uint32_t keys[2];
    EngineHandle *handle = NULL;

    if (library == NULL) {
        fprintf(stderr, "dlopen: %s\n", dlerror());
        return 1;
    }
    /* A missing name is counted and the loop goes on, so one run lists them all. */
    for (i = 0; i < sizeof exported / sizeof exported[0]; ++i) {
        if (dlsym(library, exported[i]) == NULL) {
            fprintf(stderr, "no %s in %s\n", exported[i], PRASK_LIBRARY);
            ++failures;
        }
    }
    /* Internal names stay inside. */
    CHECK(dlsym(library, "_ZN5prask9errorNameENS_5ErrorE") == NULL);

    /* A failed lookup copies a null pointer, which the guards below test before calling. */
    LOOKUP(library, "abiVersion", version);
    LOOKUP(library, "abiOpen", open_handle);
    LOOKUP(library, "abiClose", close_handle);
    LOOKUP(library, "abiTrigrams", trigrams);
    if (version != NULL) CHECK_EQ(version(), 2);
    if (trigrams != NULL) {
        /* The windows of abab are aba and bab, and the first byte lands highest: 0x61, 0x62, 0x61
           give 0x616261. */
        CHECK_EQ(trigrams("abab", 4, keys), 2);
        CHECK_EQ(keys[0], 0x616261);
        CHECK_EQ(keys[1], 0x626162);
    }
    if (open_handle != NULL && close_handle != NULL) {
        CHECK_EQ(open_handle(roots, 2, &handle), 0);
        CHECK(handle != NULL);
        close_handle(handle);
        CHECK_EQ(open_handle(roots, 2, NULL), -4);
    }
    /* The looked-up pointers dangle once the library is unloaded, so every call through them comes
       before this. */
    CHECK_EQ(dlclose(library), 0);
    remove_fixture_tree(dir);
    if (failures != 0) {
        fprintf(stderr, "%d checks failed\n", failures);
        return 1;
    }
    return 0;
}

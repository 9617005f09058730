// abiOpen running out of memory at every allocation it makes, one at a time:
// each such call returns -2, stores nothing and leaves the host's signal
// handlers in place; the leak check at exit shows nothing stayed allocated.
// Its own program: it replaces the global operator new, which fails the
// chosen allocation.
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "prask.h"
#include "support/failing_new.h"

namespace {

using prask::test::allocationsLeft;
using prask::test::injected;

int failures = 0;

void check(bool condition, const char* what, int64_t at) {
    if (condition) return;
    std::fprintf(stderr, "allocation %lld: %s\n", static_cast<long long>(at), what);
    ++failures;
}

void writeFile(const std::filesystem::path& path, const std::string& bytes) { std::ofstream(path) << bytes; }

}  // namespace

int main() {
    char dir[] = "/tmp/prask-libface-oom-XXXXXX";
    if (::mkdtemp(dir) == nullptr || ::chdir(dir) != 0) return 2;
    std::filesystem::create_directories("src/lib");
    writeFile(".gitignore", "*.log\n");
    writeFile("a.log", "left out\n");
    writeFile("README", "read me\n");
    writeFile("src/main.c", "int main(void) { return 0; }\n");
    writeFile("src/lib/util.c", "int util;\n");

    const char* const roots[] = {".", "src/lib"};
    struct sigaction host{};
    ::sigaction(SIGPIPE, nullptr, &host);
    int64_t at = 0;
    for (;; ++at) {
        EngineHandle* const sentinel = reinterpret_cast<EngineHandle*>(&failures);
        EngineHandle* handle = sentinel;
        injected = false;
        allocationsLeft = at;
        const int code = abiOpen(roots, 2, &handle);
        allocationsLeft = -1;
        if (!injected) {
            check(code == 0 && handle != sentinel, "abiOpen fails without running out of memory", at);
            abiClose(handle == sentinel ? nullptr : handle);
            break;
        }
        // Parts that may do without an allocation (an unreadable file, say)
        // go on without it; the others fail the call.
        check(code == -2 || code == 0, "running out of memory gives neither -2 nor success", at);
        check(code == 0 || handle == sentinel, "a failed abiOpen stored a handle", at);
        if (code == 0) abiClose(handle);
        struct sigaction now{};
        ::sigaction(SIGPIPE, nullptr, &now);
        check(now.sa_handler == host.sa_handler, "the host's SIGPIPE handler is not back", at);
    }
    std::printf("abiOpen ran out of memory at each of its %lld allocations\n", static_cast<long long>(at));
    std::filesystem::remove_all(dir);
    if (at == 0) {
        std::fprintf(stderr, "abiOpen allocated nothing through operator new\n");
        return 1;
    }
    return failures == 0 ? 0 : 1;
}

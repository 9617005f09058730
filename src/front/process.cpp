#include "front/process.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <new>

#include "common/alt_signal_stack.h"
#include "front/front_end.h"
#include "front/keep_client.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "system/diagnostics.h"
#include "system/env_map.h"
#include "system/io_layer.h"

namespace prask {
namespace {

void ignoreSignal(int) {}

// The I/O layer's signal set-up: SIGPIPE and SIGIO get a handler that does
// nothing, so a write to a closed pipe fails with EPIPE instead of ending the
// process. A handler rather than SIG_IGN, so that child processes start with
// the default action. SA_RESTART keeps other system calls from being cut short.
class SystemIoLayer final : public IoLayer {
public:
    SystemIoLayer() {
        struct sigaction action{};
        action.sa_handler = ignoreSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGPIPE, &action, &previousPipe_);
        ::sigaction(SIGIO, &action, &previousIo_);
    }
    ~SystemIoLayer() override {
        ::sigaction(SIGPIPE, &previousPipe_, nullptr);
        ::sigaction(SIGIO, &previousIo_, nullptr);
    }

private:
    struct sigaction previousPipe_{};
    struct sigaction previousIo_{};
};

uint64_t countEntries(char** block) {
    uint64_t count = 0;
    if (block != nullptr) {
        while (block[count] != nullptr) ++count;
    }
    return count;
}

}  // namespace

void raiseStackLimit() {
    auto* headers = reinterpret_cast<const ElfW(Phdr)*>(::getauxval(AT_PHDR));
    unsigned long count = ::getauxval(AT_PHNUM);
    if (headers == nullptr) return;
    uint64_t declared = 0;
    for (unsigned long i = 0; i < count; ++i) {
        if (headers[i].p_type == PT_GNU_STACK) declared = headers[i].p_memsz;
    }
    if (declared == 0) return;
    struct rlimit limit;
    if (::getrlimit(RLIMIT_STACK, &limit) != 0) return;
    rlim_t target = declared;
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < target) target = limit.rlim_max;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < target) {
        limit.rlim_cur = target;
        ::setrlimit(RLIMIT_STACK, &limit);
    }
}

void holdStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (fd == STDOUT_FILENO) markStdoutClosed();
        // The lowest free descriptor is the one just found closed.
        int opened = ::open("/dev/null", (fd == 0 ? O_RDONLY : O_WRONLY) | O_NOCTTY);
        if (opened >= 0 && opened != fd) ::close(opened);
    }
}

int runProcess(int argc, char** argv, char** envp, const VerbTable& table) {
    holdStandardDescriptors();
    raiseStackLimit();
    AltSignalStack altStack;
    try {
        SystemIoLayer io;
        EnvMap envMap;
        try {
            envMap = EnvMap(envp);
        } catch (const std::bad_alloc&) {
            emitDiagnostic({"error: failed to parse environment variables: ", errorName(Error::OutOfMemory), "\n"});
            exitProcess(1);
        }
        StartupRecord startup{
            .environment = envp,
            .environment_count = countEntries(envp),
            .argv = argv,
            .argc = static_cast<uint64_t>(argc),
            .io = &io,
            .env_map = &envMap,
        };
        Error error = runFrontEnd(startup, table);
        if (error != Error::None) failWithError(error);
        flushStdout();
        sendKeepOffer();
        // Results that never reached their reader are no success. (A torn copy
        // was offered to nobody above.)
        if (Error lost = stdoutWriteFailure(); lost != Error::None) failWithError(lost);
        return 0;
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    } catch (const std::exception&) {
        // A fault of ours that escaped every handler ends as an error, not an abort.
        failWithError(Error::Unexpected);
    }
}

}  // namespace prask

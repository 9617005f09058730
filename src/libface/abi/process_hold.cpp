#include "libface/abi/process_hold.h"

#include <signal.h>

#include <cstdint>
#include <mutex>

#include "system/trace.h"

namespace prask::libface {
namespace {

void ignoreSignal(int) {}

constinit std::mutex holdLock;
constinit uint64_t holds = 0;  // under holdLock
constinit bool traceConfigured = false;
constinit struct sigaction hostPipeAction{};
constinit struct sigaction hostIoAction{};

}  // namespace

ProcessHold::ProcessHold() {
    std::lock_guard lock(holdLock);
    if (!traceConfigured) {
        // The trace variables are still read, but every line goes nowhere.
        configureTrace(TraceConfig{.mode = DiagnosticsMode::Discard});
        traceConfigured = true;
    }
    if (holds++ > 0) return;
    // A handler rather than SIG_IGN, so child processes start with the
    // default action; SA_RESTART keeps other system calls from being cut short.
    struct sigaction action{};
    action.sa_handler = ignoreSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGPIPE, &action, &hostPipeAction);
    ::sigaction(SIGIO, &action, &hostIoAction);
}

ProcessHold::~ProcessHold() {
    std::lock_guard lock(holdLock);
    if (--holds > 0) return;
    ::sigaction(SIGPIPE, &hostPipeAction, nullptr);
    ::sigaction(SIGIO, &hostIoAction, nullptr);
}

}  // namespace prask::libface

#include "support/pty_program.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <stdexcept>

namespace prask::test {

ProgramResult runProgramOnPty(const std::string& path, const std::vector<std::string>& args,
                              const ProgramOptions& options) {
    termios raw{};
    cfmakeraw(&raw);
    int master = -1, slave = -1;
    if (::openpty(&master, &slave, nullptr, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    // Neither side may leak into the child beyond its standard output, or the
    // master would never see the slave closed.
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    return runProgramWithStdout(path, args, options, slave, master);
}

ProgramResult runPraskOnPty(const std::vector<std::string>& args, const ProgramOptions& options) {
    return runProgramOnPty(PRASK_BINARY, args, options);
}

ProgramResult runProbeOnPty(const std::vector<std::string>& args, const ProgramOptions& options) {
    return runProgramOnPty(PRASK_PROBE, args, options);
}

}  // namespace prask::test

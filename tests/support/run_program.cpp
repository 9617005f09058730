/*
 * Starts a child process, feeds its standard input and collects its standard output and standard
 * error until both close, then turns its wait status into one number. The other run functions all
 * end in runProgramWithStdout, which owns the descriptors it is given and those it creates. Output
 * arrives through a pipe from runProgram or through whatever pair of descriptors the caller
 * supplies. The child's environment is built from baseEnv plus the caller's entries instead of
 * being inherited.
 */
#include "support/run_program.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace prask::test {
namespace {

// Does a single read, so that after poll reports the descriptor it does not wait for more. At end
// of file or on an error other than EINTR it closes the caller's descriptor and sets it to -1,
// which takes it out of the poll loop.
void drainInto(int& fd, std::string& sink) {
    char buffer[65536];
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
        sink.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
        ::close(fd);
        fd = -1;
    }
}

}  // namespace

std::vector<std::string> baseEnv() {
    std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin"};
    // Sanitizer settings are passed on only when set, so a child built with sanitizers runs under
    // the same options as the test.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    return env;
}

ProgramResult runProgram(const std::string& path, const std::vector<std::string>& args,
                         const ProgramOptions& options) {
    int outPipe[2];
    // Close-on-exec keeps the original descriptors out of the child; the copies that dup2 makes on
    // 0, 1 and 2 do not carry the flag. A child that inherited the write end of its own input
    // would never see its end of file.
    if (::pipe2(outPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    return runProgramWithStdout(path, args, options, outPipe[1], outPipe[0]);
}

ProgramResult runProgramWithStdout(const std::string& path, const std::vector<std::string>& args,
                                   const ProgramOptions& options, int childOut, int parentOut) {
    int errPipe[2], inPipe[2];
    if (::pipe2(errPipe, O_CLOEXEC) != 0 || ::pipe2(inPipe, O_CLOEXEC) != 0) {
        ::close(childOut);
        ::close(parentOut);
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, inPipe[0], 0);
    posix_spawn_file_actions_adddup2(&actions, childOut, 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

    std::vector<std::string> argvStrings{path};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // Pointers are taken only once argvStrings is complete, since growing the vector could move
    // the strings. The same holds for envStrings below.
    for (auto& a : argvStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = baseEnv();
    envStrings.insert(envStrings.end(), options.env.begin(), options.env.end());
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid;
    int rc = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    // The parent must drop its copies of the child's ends: while it held a write end open, reading
    // the output would never reach end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(childOut);
    ::close(errPipe[1]);
    ::close(inPipe[0]);
    int outFd = parentOut, errFd = errPipe[0], inFd = inPipe[1];
    // posix_spawn returns the error number itself and does not report through errno, hence
    // strerror(rc).
    if (rc != 0) {
        for (int fd : {outFd, errFd, inFd}) ::close(fd);
        throw std::runtime_error("spawn failed: " + path + ": " + std::strerror(rc));
    }

    ProgramResult result;
    size_t inputSent = 0;
    // With nothing to send, closing at once lets a child that reads standard input see end of
    // file.
    if (options.input.empty()) {
        ::close(inFd);
        inFd = -1;
    }
    // Both outputs are watched together, so a child that fills one pipe while the other is silent
    // is still drained. The loop ends when both are closed, even if some input is unsent.
    while (outFd >= 0 || errFd >= 0) {
        pollfd fds[3];
        int count = 0;
        if (outFd >= 0) fds[count++] = {outFd, POLLIN, 0};
        if (errFd >= 0) fds[count++] = {errFd, POLLIN, 0};
        if (inFd >= 0) fds[count++] = {inFd, POLLOUT, 0};
        if (::poll(fds, static_cast<nfds_t>(count), -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < count; ++i) {
            // Any event counts, including a hang-up without data: the read then returns 0 and the
            // descriptor is closed.
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == outFd) drainInto(outFd, result.out);
            else if (fds[i].fd == errFd) drainInto(errFd, result.err);
            else if (fds[i].fd == inFd) {
                ssize_t n = ::write(inFd, options.input.data() + inputSent, options.input.size() - inputSent);
                if (n > 0) inputSent += static_cast<size_t>(n);
                // A short write leaves the rest for the next round; closing after the last byte
                // gives the child its end of file.
                if (n < 0 || inputSent == options.input.size()) {
                    ::close(inFd);
                    inFd = -1;
                }
            }
        }
    }
    // Comes before waitpid, so that a child still reading its input can finish instead of both
    // sides waiting.
    if (inFd >= 0) ::close(inFd);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child that exits with 3 gives 3; one killed by signal 9 gives 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

ProgramResult runPrask(const std::vector<std::string>& args, const ProgramOptions& options) {
    return runProgram(PRASK_BINARY, args, options);
}

ProgramResult runProbe(const std::vector<std::string>& args, const ProgramOptions& options) {
    return runProgram(PRASK_PROBE, args, options);
}

ProgramResult runShell(const std::string& script, const ProgramOptions& options) {
    // Works on a copy, so the caller's options stay unchanged.
    ProgramOptions withBinaries = options;
    withBinaries.env.push_back(std::string("PRASK=") + PRASK_BINARY);
    withBinaries.env.push_back(std::string("PROBE=") + PRASK_PROBE);
    return runProgram("/bin/sh", {"-c", script}, withBinaries);
}

std::string readTestFile(const std::string& relativePath) {
    std::ifstream in(std::string(PRASK_TEST_SOURCE_DIR) + "/" + relativePath, std::ios::binary);
    if (!in) throw std::runtime_error("missing test file " + relativePath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace prask::test

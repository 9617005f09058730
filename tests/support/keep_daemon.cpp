/*
 * Spawns the keep-daemon program with its standard output on a pipe, waits for its ready line, and
 * later turns its log file back into frames. The constructor either leaves a listening daemon
 * behind or throws, and the destructor ends and reaps that process. Reading the log first makes a
 * round trip over the socket, because the daemon serves one connection at a time and answers only
 * once the earlier ones are finished and logged. A client that is still connected therefore holds
 * up frames(), so tests close theirs first.
 */
#include "support/keep_daemon.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "support/run_program.h"

namespace prask::test {

KeepDaemon::KeepDaemon(const std::filesystem::path& socket, const std::vector<std::string>& options,
                       const std::filesystem::path& cwd)
    : socket_(socket), log_(socket.string() + ".log") {
    int ready[2];
    // Both ends close on exec; the adddup2 below gives the child a copy as descriptor 1, which
    // stays open across exec.
    if (::pipe2(ready, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ready[1], 1);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

    std::vector<std::string> argStrings{KEEP_DAEMON, socket.string(), "--log", log_.string()};
    argStrings.insert(argStrings.end(), options.begin(), options.end());
    std::vector<char*> argv;
    // The pointers lead into argStrings, so they are taken only after the last insertion, which
    // could move the strings.
    for (auto& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = baseEnv();
    std::vector<char*> envp;
    for (auto& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    int rc = posix_spawn(&pid_, KEEP_DAEMON, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(ready[1]);
    // posix_spawn returns the error number itself, hence strerror(rc) and not errno.
    if (rc != 0) {
        ::close(ready[0]);
        throw std::runtime_error(std::string("cannot start keep-daemon: ") + std::strerror(rc));
    }
    // The daemon says "ready" once it listens; anything else is a failed start.
    std::string said;
    char buffer[64];
    // A read may bring only part of the line, so collect until the newline. The parent has closed
    // its write end, so a daemon that exits early gives end of file here; silence ends the wait
    // after ten seconds.
    while (said.find('\n') == std::string::npos) {
        pollfd entry{ready[0], POLLIN, 0};
        if (::poll(&entry, 1, 10000) <= 0) break;
        ssize_t n = ::read(ready[0], buffer, sizeof buffer);
        if (n <= 0) break;
        said.append(buffer, static_cast<size_t>(n));
    }
    ::close(ready[0]);
    if (said != "ready\n") {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        throw std::runtime_error("keep-daemon did not start");
    }
}

KeepDaemon::~KeepDaemon() {
    ::kill(pid_, SIGTERM);
    // A signal can interrupt the wait; retrying keeps the child from being left a zombie.
    while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
}

namespace {

// Waits until the daemon has served every earlier connection to its end.
void syncWith(const std::filesystem::path& socket) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = socket.string();
    std::memcpy(address.sun_path, path.data(), std::min(path.size(), sizeof address.sun_path - 1));
    bool synced = false;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        // An empty payload gives length 1, so the bytes sent are 01 00 00 00 7F.
        std::string sync = keepFrame(127, "");
        char answer;
        pollfd entry{fd, POLLIN, 0};
        synced = ::send(fd, sync.data(), sync.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(sync.size()) &&
                 ::poll(&entry, 1, 10000) == 1 && ::recv(fd, &answer, 1, 0) == 1;
    }
    if (fd >= 0) ::close(fd);
    if (!synced) throw std::runtime_error("keep-daemon did not answer the sync");
}

}  // namespace

std::vector<LoggedFrame> KeepDaemon::frames() const {
    syncWith(socket_);
    std::ifstream in(log_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    std::string log = text.str();
    std::vector<LoggedFrame> frames;
    size_t at = 0;
    // The length counts the kind byte but not its own four bytes: 03 00 00 00, a kind and "ab" is
    // length 3, a payload of 2, and a step of 7.
    while (at + 5 <= log.size()) {
        uint32_t length = 0;
        for (int i = 3; i >= 0; --i) length = (length << 8) | static_cast<uint8_t>(log[at + i]);
        if (length == 0 || at + 4 + length > log.size()) throw std::runtime_error("torn daemon log");
        frames.push_back({static_cast<uint8_t>(log[at + 4]), log.substr(at + 5, length - 1)});
        at += 4 + length;
    }
    return frames;
}

// For example, 258 in 4 bytes gives 02 01 00 00.
std::string littleEndian(uint64_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

std::string keepFrame(uint8_t kind, const std::string& payload) {
    return littleEndian(payload.size() + 1, 4) + static_cast<char>(kind) + payload;
}

}  // namespace prask::test

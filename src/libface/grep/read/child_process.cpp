#include "libface/grep/read/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>
#include <vector>

#include "common/unique_fd.h"

extern char** environ;

namespace prask::grep {
namespace {

// Bytes asked of one read; also the least free room kept in a pipe's buffer.
constexpr size_t kReadStep = 65536;

// Reaps the child on every way out of runChild: a child still running when
// the collection gave up is killed first, so the wait cannot hang.
class ChildReaper {
public:
    explicit ChildReaper(pid_t pid) : pid_(pid) {}
    ~ChildReaper() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
    }
    ChildReaper(const ChildReaper&) = delete;
    ChildReaper& operator=(const ChildReaper&) = delete;

    void kill() { ::kill(pid_, SIGKILL); }

    // The raw wait status, or -1 when waitpid failed (the child is then
    // not ours to wait for any more, e.g. SIGCHLD is ignored).
    int wait() {
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(pid_, &status, 0);
        } while (got < 0 && errno == EINTR);
        pid_ = -1;
        return got < 0 ? -1 : status;
    }

private:
    pid_t pid_;
};

class SpawnActions {
public:
    SpawnActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~SpawnActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;

    // Standard input from `stdin_fd` (the null device when -1), the two pipe
    // ends on 1 and 2, and nothing else: descriptors from 3 on are closed,
    // also those another thread opened without close-on-exec.
    bool arrange(int stdin_fd, int out_fd, int err_fd) {
        if (!ok_) return false;
        int input = stdin_fd >= 0 ? ::posix_spawn_file_actions_adddup2(&actions_, stdin_fd, STDIN_FILENO)
                                  : ::posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null",
                                                                       O_RDONLY, 0);
        return input == 0 && ::posix_spawn_file_actions_adddup2(&actions_, out_fd, STDOUT_FILENO) == 0 &&
               ::posix_spawn_file_actions_adddup2(&actions_, err_fd, STDERR_FILENO) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&actions_, 3) == 0;
    }
    const posix_spawn_file_actions_t* get() const { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
    bool ok_ = false;
};

// A worker thread's blocked signals would pass to the program through exec;
// it starts with none blocked and SIGPIPE at its default.
class SpawnAttributes {
public:
    SpawnAttributes() {
        ok_ = ::posix_spawnattr_init(&attributes_) == 0;
        if (!ok_) return;
        sigset_t none;
        sigset_t pipe;
        sigemptyset(&none);
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        ok_ = ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
              ::posix_spawnattr_setsigdefault(&attributes_, &pipe) == 0 &&
              ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;

    bool ok() const { return ok_; }
    const posix_spawnattr_t* get() const { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
    bool ok_ = false;
};

struct Pipe {
    UniqueFd read_end;
    UniqueFd write_end;
};

bool openPipe(Pipe& pipe) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read_end = UniqueFd(fds[0]);
    pipe.write_end = UniqueFd(fds[1]);
    return true;
}

// One read from a readable pipe into `buffer`, never asking for more than
// one byte past `limit`. Returns false at end of file or on an error, with
// `failed` set for an error.
bool readSome(int fd, std::string& buffer, size_t limit, bool& failed) {
    size_t left = limit - std::min(limit, buffer.size());
    size_t room = left >= kReadStep ? kReadStep : left + 1;
    size_t used = buffer.size();
    buffer.resize(used + room);
    ssize_t got;
    do {
        got = ::read(fd, buffer.data() + used, room);
    } while (got < 0 && errno == EINTR);
    buffer.resize(used + (got > 0 ? static_cast<size_t>(got) : 0));
    failed = got < 0;
    return got > 0;
}

// Reads both pipes to their ends. Returns Finished, or the reason it stopped.
ChildOutcome collect(UniqueFd& out_fd, UniqueFd& err_fd, const ChildLimits& limits, ChildRun& run) {
    while (out_fd || err_fd) {
        pollfd fds[2];
        nfds_t count = 0;
        if (out_fd) fds[count++] = {out_fd.get(), POLLIN, 0};
        if (err_fd) fds[count++] = {err_fd.get(), POLLIN, 0};
        int ready = ::poll(fds, count, -1);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return ChildOutcome::CollectFailed;
        }
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if ((fds[i].revents & POLLNVAL) != 0) return ChildOutcome::CollectFailed;
            bool is_out = fds[i].fd == out_fd.get();
            std::string& buffer = is_out ? run.out : run.err;
            size_t limit = is_out ? limits.stdout_bytes : limits.stderr_bytes;
            bool failed = false;
            if (!readSome(fds[i].fd, buffer, limit, failed)) {
                if (failed) return ChildOutcome::CollectFailed;
                (is_out ? out_fd : err_fd).reset();
            }
            if (buffer.size() > limit) return is_out ? ChildOutcome::StdoutTooLong : ChildOutcome::StderrTooLong;
        }
    }
    return ChildOutcome::Finished;
}

}  // namespace

ChildRun runChild(std::span<const std::string> argv, int stdin_fd, const ChildLimits& limits) {
    ChildRun run;
    if (argv.empty()) return run;
    try {
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);

        Pipe out_pipe;
        Pipe err_pipe;
        if (!openPipe(out_pipe) || !openPipe(err_pipe)) return run;
        SpawnActions actions;
        SpawnAttributes attributes;
        if (!actions.arrange(stdin_fd, out_pipe.write_end.get(), err_pipe.write_end.get()) || !attributes.ok()) {
            return run;
        }
        pid_t pid = -1;
        if (::posix_spawnp(&pid, args[0], actions.get(), attributes.get(), args.data(), environ) != 0) return run;
        ChildReaper child(pid);
        // Only the child may hold the write ends now, so end of file on a
        // pipe means the child (and whatever it started) closed it.
        out_pipe.write_end.reset();
        err_pipe.write_end.reset();

        try {
            run.outcome = collect(out_pipe.read_end, err_pipe.read_end, limits, run);
        } catch (const std::bad_alloc&) {
            run.outcome = ChildOutcome::CollectFailed;
        }
        if (run.outcome != ChildOutcome::Finished) {
            child.kill();
            out_pipe.read_end.reset();
            err_pipe.read_end.reset();
            child.wait();
            return run;
        }
        int status = child.wait();
        if (status < 0) {
            run.outcome = ChildOutcome::WaitFailed;
            return run;
        }
        run.exited_zero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return run;
    } catch (const std::bad_alloc&) {
        run.outcome = ChildOutcome::SpawnFailed;
        return run;
    }
}

}  // namespace prask::grep

// Starts the test stand-in for the resident daemon (keep-daemon) and reads
// back what it received.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace prask::test {

struct LoggedFrame {
    uint8_t kind = 0;
    std::string payload;
};

class KeepDaemon {
public:
    // Runs keep-daemon SOCKET OPTIONS... in `cwd` (the default tree file names
    // it) and returns once it listens. Its log sits beside the socket.
    KeepDaemon(const std::filesystem::path& socket, const std::vector<std::string>& options,
               const std::filesystem::path& cwd);
    // Stops the daemon by its process id.
    ~KeepDaemon();
    KeepDaemon(const KeepDaemon&) = delete;
    KeepDaemon& operator=(const KeepDaemon&) = delete;

    // Every frame received, in order, from every client that has hung up.
    std::vector<LoggedFrame> frames() const;

private:
    pid_t pid_ = -1;
    std::filesystem::path socket_;
    std::filesystem::path log_;
};

// The frame bytes a client sends: u32 length, kind, payload.
std::string keepFrame(uint8_t kind, const std::string& payload);

// `bytes` bytes of `value`, least significant first, as on the wire.
std::string littleEndian(uint64_t value, int bytes);

}  // namespace prask::test

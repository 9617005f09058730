/*
 * Derives the daemon's socket path from the environment, then the tree file's path from the socket
 * path, and compares a small file's content with an expected text. The paths are built by string
 * work alone, except that the fallback directory may need a search of the file system.
 */
#include "system/keep_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "system/env_map.h"
#include "system/state_dir.h"

namespace prask {

std::string keepSocketPath(const EnvMap& env) {
    if (std::optional<std::string_view> session = env.get("ZODE_SESSION_SOCK")) return std::string(*session);
    // An absent ZODE_DIR, an empty one and "/" all end up empty here and take the state directory.
    std::string_view dir = env.get("ZODE_DIR").value_or(std::string_view());
    while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
    if (dir.empty()) dir = findStateDir();
    std::string path(dir);
    path += "/dider.sock";
    return path;
}

std::string keepTreePath(std::string_view socket_path) {
    std::string_view trimmed = socket_path;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    size_t slash = trimmed.rfind('/');
    // Without a slash the whole name is the base, so "dider.sock" gives ".dider.sock.tree".
    std::string_view base = slash == std::string_view::npos ? trimmed : trimmed.substr(slash + 1);
    std::string path(socket_path.substr(0, socket_path.size() - base.size()));
    path += '.';
    path += base;
    path += ".tree";
    return path;
}

bool fileContentEquals(const char* path, std::string_view expected) {
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat status;
    char buffer[4096];
    // Stays -1 when fstat fails or the file is not regular, so those cases share the failed read's
    // exit.
    ssize_t n = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        do {
            n = ::read(fd, buffer, sizeof buffer);
        } while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    if (n < 0) return false;
    std::string_view text(buffer, static_cast<size_t>(n));
    while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
    return text == expected;
}

}  // namespace prask

// Where the resident daemon listens, and the tree file beside its socket that
// names the directory it serves.
#pragma once

#include <string>
#include <string_view>

namespace prask {

class EnvMap;

// ZODE_SESSION_SOCK when present (even empty); else ZODE_DIR without its
// trailing "/" (the state directory when that leaves nothing) + "/dider.sock".
std::string keepSocketPath(const EnvMap& env);

// The socket's directory part, then "." + base name + ".tree":
// ".zode/dider.sock" gives ".zode/.dider.sock.tree". A trailing "/" of the
// socket path is not part of the base name.
std::string keepTreePath(std::string_view socket_path);

// Whether the file holds `expected`, give or take trailing "\n" bytes. Reads
// once, at most 4096 bytes. Only a regular file can match; it is opened
// without blocking, so a FIFO or device of that name answers at once.
bool fileContentEquals(const char* path, std::string_view expected);

}  // namespace prask

// keep-daemon: a scriptable stand-in for the suite's resident daemon, built
// with the tests. It listens on a Unix socket, writes the tree file beside it,
// speaks keep protocol 9 and logs every frame it receives, byte for byte.
//
//   keep-daemon SOCKET [--log FILE] [--tree TEXT | --no-tree] [--epoch E]
//               [--stateful] [--peer-uid UID] [--slow-read MS]
//               [--hello[@N] SCRIPT] [--lookup[@N] SCRIPT]
//
// --tree: the tree file's text (default: the real path of the working
// directory and "\n"). --stateful: offers are stored by key, and a later
// lookup of a stored key is a hit with the offered status, epoch and output.
// --peer-uid: bind as the current user, then listen as UID, so that clients
// see UID as the peer. --slow-read: read a large frame 16 KiB at a time,
// waiting MS before each read, through a small receive buffer. --hello/--lookup script the replies, for every
// connection or, with @N, for the N-th only (from 1).
//
// SCRIPT is any number of modifiers, each followed by ",", then one reply:
//   modifiers: delay:MS (wait before the first byte), stall:N (send the first
//              N bytes, then wait for the client to hang up), trickle:MS (send
//              one byte every MS), close (no reply)
//   hello:     ok | version:V | short (payload of 28 bytes) | trailer (N=4, no trailer)
//   lookup:    none | miss:E | hit:S:E:TEXT | hitfile:S:E:PATH | brief (P=5) |
//              mismatch (L one more than the output)
//   any:       kind:K (hello-reply body, kind K) | zero (length 0) |
//              huge (length 16 MiB + 1) | raw:HEX
// Default: hello "ok", lookup "miss:E".
//
// A frame of kind 127 is the test harness's sync: it is answered with one
// byte and not logged. Connections are served one at a time, each to its end,
// so the answer means every earlier connection has been logged in full.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr uint8_t kSyncKind = 127;

[[noreturn]] void die(const std::string& message) {
    std::fprintf(stderr, "keep-daemon: %s\n", message.c_str());
    std::exit(2);
}

void appendLe(std::string& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t readLe(std::string_view bytes, size_t at, int width) {
    uint64_t value = 0;
    for (int i = width - 1; i >= 0; --i) value = (value << 8) | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

std::string frame(uint8_t kind, std::string_view payload) {
    std::string out;
    appendLe(out, payload.size() + 1, 4);
    out.push_back(static_cast<char>(kind));
    out.append(payload);
    return out;
}

uint64_t number(std::string_view text) {
    if (text.empty()) die("missing number");
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') die("bad number '" + std::string(text) + "'");
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    return value;
}

std::string helloPayload(uint8_t version, uint32_t trailer, size_t size) {
    std::string payload(size, '\0');
    payload[0] = static_cast<char>(version);
    if (size >= 29) {
        std::string n;
        appendLe(n, trailer, 4);
        payload.replace(25, 4, n);
    }
    return payload;
}

std::string hitPayload(uint8_t status, uint64_t epoch, std::string_view output, uint64_t claimed) {
    std::string payload{1, 1};
    appendLe(payload, epoch, 8);
    payload.push_back(static_cast<char>(status));
    appendLe(payload, claimed, 4);
    payload.append(output);
    return payload;
}

std::string missPayload(uint64_t epoch) {
    std::string payload{1, 0};
    appendLe(payload, epoch, 8);
    return payload;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) die("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits "a:b:rest" into its first `count` fields and the rest.
std::vector<std::string_view> fields(std::string_view text, size_t count) {
    std::vector<std::string_view> out;
    while (out.size() < count) {
        size_t colon = text.find(':');
        if (colon == std::string_view::npos) die("too few fields in '" + std::string(text) + "'");
        out.push_back(text.substr(0, colon));
        text.remove_prefix(colon + 1);
    }
    out.push_back(text);
    return out;
}

struct Reply {
    uint64_t delay_ms = 0;
    std::optional<size_t> stall_after;
    uint64_t trickle_ms = 0;
    bool close = false;
    std::string bytes;  // the whole reply frame
};

// The reply bytes of a reply word, for the hello (kind 2) or a lookup (kind 18).
std::string replyBytes(std::string_view word, uint8_t kind) {
    auto [name, rest] = [&] {
        size_t colon = word.find(':');
        if (colon == std::string_view::npos) return std::pair{word, std::string_view()};
        return std::pair{word.substr(0, colon), word.substr(colon + 1)};
    }();
    if (name == "ok") return frame(kind, helloPayload(9, 0, 29));
    if (name == "version") return frame(kind, helloPayload(static_cast<uint8_t>(number(rest)), 0, 29));
    if (name == "short") return frame(kind, helloPayload(9, 0, 28));
    if (name == "trailer") return frame(kind, helloPayload(9, 4, 29));
    if (name == "none") return frame(kind, std::string(1, '\0'));
    if (name == "miss") return frame(kind, missPayload(number(rest)));
    if (name == "hit" || name == "hitfile") {
        auto parts = fields(rest, 2);
        std::string output = name == "hit" ? std::string(parts[2]) : readFile(std::string(parts[2]));
        return frame(kind, hitPayload(static_cast<uint8_t>(number(parts[0])), number(parts[1]), output,
                                      output.size()));
    }
    if (name == "brief") return frame(kind, std::string{1, 1, 0, 0, 0});
    if (name == "mismatch") return frame(kind, hitPayload(0, 1, "x\n", 3));
    if (name == "kind") return frame(static_cast<uint8_t>(number(rest)), helloPayload(9, 0, 29));
    if (name == "zero") return std::string(4, '\0');
    if (name == "huge") {
        std::string out;
        appendLe(out, 16777217, 4);
        out.push_back(static_cast<char>(kind));
        return out;
    }
    if (name == "raw") {
        std::string out;
        for (size_t i = 0; i + 1 < rest.size(); i += 2) {
            out.push_back(static_cast<char>(std::stoul(std::string(rest.substr(i, 2)), nullptr, 16)));
        }
        return out;
    }
    die("unknown reply '" + std::string(word) + "'");
}

Reply parseScript(std::string_view script, uint8_t kind) {
    Reply reply;
    for (;;) {
        if (script == "close") {
            reply.close = true;
            return reply;
        }
        size_t comma = script.find(',');
        std::string_view head = script.substr(0, comma);
        if (comma != std::string_view::npos && head.starts_with("delay:")) {
            reply.delay_ms = number(head.substr(6));
        } else if (comma != std::string_view::npos && head.starts_with("stall:")) {
            reply.stall_after = number(head.substr(6));
        } else if (comma != std::string_view::npos && head.starts_with("trickle:")) {
            reply.trickle_ms = number(head.substr(8));
        } else if (comma != std::string_view::npos && head == "close") {
            reply.close = true;
        } else {
            reply.bytes = replyBytes(script, kind);
            return reply;
        }
        script.remove_prefix(comma + 1);
    }
}

struct Options {
    std::string socket;
    std::string log;
    std::optional<std::string> tree;
    bool write_tree = true;
    uint64_t epoch = 1;
    bool stateful = false;
    std::optional<uid_t> peer_uid;
    uint64_t slow_read_ms = 0;
    // Connection number (0: every connection) to script.
    std::map<uint64_t, std::string> hello;
    std::map<uint64_t, std::string> lookup;
};

std::optional<std::string> scriptFor(const std::map<uint64_t, std::string>& scripts, uint64_t connection) {
    if (auto it = scripts.find(connection); it != scripts.end()) return it->second;
    if (auto it = scripts.find(0); it != scripts.end()) return it->second;
    return std::nullopt;
}

struct Kept {
    uint8_t status;
    uint64_t epoch;
    std::string output;
};

class Daemon {
public:
    explicit Daemon(Options options) : options_(std::move(options)) {}

    void serve(int listener) {
        for (uint64_t connection = 1;; ++connection) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR) continue;
                die("accept failed");
            }
            if (options_.slow_read_ms > 0) {
                int small = 4096;
                ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
            }
            converse(fd, connection);
            ::close(fd);
        }
    }

    int log_fd = -1;

private:
    // Waits up to ten seconds for bytes; false at the end of the stream.
    bool readExactly(int fd, char* out, size_t size) {
        size_t done = 0;
        while (done < size) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 10000) <= 0) return false;
            size_t want = size - done;
            if (options_.slow_read_ms > 0 && want > 16384) {
                std::this_thread::sleep_for(std::chrono::milliseconds(options_.slow_read_ms));
                want = std::min<size_t>(want, 16384);
            }
            ssize_t n = ::recv(fd, out + done, want, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    static void sendAll(int fd, std::string_view bytes) {
        while (!bytes.empty()) {
            ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // Holds the connection open, sending nothing, until the client hangs up.
    static void waitForHangUp(int fd) {
        char sink[4096];
        for (;;) {
            pollfd entry{fd, POLLIN, 0};
            if (::poll(&entry, 1, 30000) <= 0) return;
            if (::recv(fd, sink, sizeof sink, 0) <= 0) return;
        }
    }

    void log(std::string_view bytes) {
        if (log_fd < 0) return;
        while (!bytes.empty()) {
            ssize_t n = ::write(log_fd, bytes.data(), bytes.size());
            if (n <= 0) return;
            bytes.remove_prefix(static_cast<size_t>(n));
        }
    }

    // Sends a scripted reply; false when the connection ends with it.
    static bool answer(int fd, const Reply& reply) {
        if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
        if (reply.close) return false;
        if (reply.stall_after) {
            sendAll(fd, std::string_view(reply.bytes).substr(0, *reply.stall_after));
            waitForHangUp(fd);
            return false;
        }
        if (reply.trickle_ms > 0) {
            for (char byte : reply.bytes) {
                std::this_thread::sleep_for(std::chrono::milliseconds(reply.trickle_ms));
                if (::send(fd, &byte, 1, MSG_NOSIGNAL) != 1) return false;
            }
            return true;
        }
        sendAll(fd, reply.bytes);
        return true;
    }

    void converse(int fd, uint64_t connection) {
        for (;;) {
            char prefix[4];
            if (!readExactly(fd, prefix, 4)) return;
            uint64_t length = readLe(std::string_view(prefix, 4), 0, 4);
            if (length == 0 || length > (64u << 20)) return;
            std::string body(length, '\0');
            if (!readExactly(fd, body.data(), body.size())) return;
            uint8_t kind = static_cast<uint8_t>(body[0]);
            if (kind == kSyncKind) {
                sendAll(fd, "\x01");
                continue;
            }
            log(std::string_view(prefix, 4));
            log(body);
            std::string_view payload = std::string_view(body).substr(1);
            bool goOn = true;
            if (kind == 1) {
                goOn = answer(fd, parseScript(scriptFor(options_.hello, connection).value_or("ok"), 2));
            } else if (kind == 17) {
                goOn = answerLookup(fd, connection, payload);
            } else if (kind == 19 && payload.size() >= 13) {
                uint64_t keyLength = readLe(payload, 9, 4);
                if (options_.stateful && payload.size() >= 13 + keyLength) {
                    kept_[std::string(payload.substr(13, keyLength))] =
                        Kept{static_cast<uint8_t>(payload[8]), readLe(payload, 0, 8),
                             std::string(payload.substr(13 + keyLength))};
                }
            }
            if (!goOn) return;
        }
    }

    bool answerLookup(int fd, uint64_t connection, std::string_view key) {
        if (options_.stateful) {
            if (auto it = kept_.find(std::string(key)); it != kept_.end()) {
                const Kept& kept = it->second;
                Reply reply;
                reply.bytes = frame(18, hitPayload(kept.status, kept.epoch, kept.output, kept.output.size()));
                return answer(fd, reply);
            }
        }
        std::string fallback = "miss:" + std::to_string(options_.epoch);
        return answer(fd, parseScript(scriptFor(options_.lookup, connection).value_or(fallback), 18));
    }

    Options options_;
    std::map<std::string, Kept> kept_;
};

Options parseOptions(int argc, char** argv) {
    if (argc < 2) die("usage: keep-daemon SOCKET [options]");
    Options options;
    options.socket = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string_view name = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("missing value of " + std::string(name));
            return argv[++i];
        };
        auto scripted = [&](std::map<uint64_t, std::string>& scripts) {
            size_t at = name.find('@');
            uint64_t connection = at == std::string_view::npos ? 0 : number(name.substr(at + 1));
            scripts[connection] = value();
        };
        if (name == "--log") options.log = value();
        else if (name == "--tree") options.tree = value();
        else if (name == "--no-tree") options.write_tree = false;
        else if (name == "--epoch") options.epoch = number(value());
        else if (name == "--stateful") options.stateful = true;
        else if (name == "--peer-uid") options.peer_uid = static_cast<uid_t>(number(value()));
        else if (name == "--slow-read") options.slow_read_ms = number(value());
        else if (name.starts_with("--hello")) scripted(options.hello);
        else if (name.starts_with("--lookup")) scripted(options.lookup);
        else die("unknown option " + std::string(name));
    }
    // Check every script now, so that a typo fails at start rather than mid-test.
    for (const auto& [n, script] : options.hello) parseScript(script, 2);
    for (const auto& [n, script] : options.lookup) parseScript(script, 18);
    return options;
}

// The tree file sits beside the socket: DIR/.BASE.tree.
void writeTree(const Options& options) {
    std::string text;
    if (options.tree) {
        text = *options.tree;
    } else {
        char* cwd = ::realpath(".", nullptr);
        if (cwd == nullptr) die("realpath failed");
        text = std::string(cwd) + "\n";
        std::free(cwd);
    }
    size_t slash = options.socket.rfind('/');
    std::string dir = slash == std::string::npos ? "" : options.socket.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? options.socket : options.socket.substr(slash + 1);
    std::ofstream out(dir + "." + base + ".tree", std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) die("cannot write the tree file");
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parseOptions(argc, argv);
    ::signal(SIGPIPE, SIG_IGN);
    Daemon daemon(options);
    if (!options.log.empty()) {
        daemon.log_fd = ::open(options.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
        if (daemon.log_fd < 0) die("cannot open the log");
    }
    if (options.write_tree) writeTree(options);

    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (options.socket.size() >= sizeof address.sun_path) die("socket path too long");
    std::memcpy(address.sun_path, options.socket.data(), options.socket.size());
    ::unlink(options.socket.c_str());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        die(std::string("cannot bind: ") + std::strerror(errno));
    }
    // The peer credentials a client sees are those of the listen call.
    if (options.peer_uid && (::setresgid(*options.peer_uid, *options.peer_uid, *options.peer_uid) != 0 ||
                             ::setresuid(*options.peer_uid, *options.peer_uid, *options.peer_uid) != 0)) {
        die("cannot change user");
    }
    if (::listen(listener, 16) != 0) die("cannot listen");
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
    daemon.serve(listener);
}

#include "front/keep_client.h"

#include <mutex>
#include <new>
#include <optional>

#include "common/env.h"
#include "common/quoted_text.h"
#include "corpus/charter.h"
#include "front/hyperlink_render.h"
#include "front/keep_key.h"
#include "front/keep_trace.h"
#include "front/keep_wire.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "front/verbs.h"
#include "system/diagnostics.h"
#include "system/env_map.h"
#include "system/io_layer.h"
#include "system/keep_paths.h"
#include "system/run_state.h"

namespace prask {
namespace {

// sun_path: a longer socket path cannot be connected to.
constexpr size_t kSocketPathMax = 108;
// The tree path is built for open(2) in a buffer of this size, its NUL included.
constexpr size_t kTreePathBuffer = 4096;

constexpr std::string_view kOfferSpared = "keep offer (costs only this answer's reuse next run)";

// One connection to the daemon, closed through the I/O layer.
class KeepSocket {
public:
    KeepSocket(IoLayer& io, int fd) : io_(io), fd_(fd) {}
    ~KeepSocket() { io_.closeSocket(fd_); }
    KeepSocket(const KeepSocket&) = delete;
    KeepSocket& operator=(const KeepSocket&) = delete;
    int fd() const { return fd_; }

private:
    IoLayer& io_;
    int fd_;
};

// Connects when the path fits and the daemon at the other end is trusted.
std::optional<int> connectKeep(IoLayer& io, const std::string& socket_path) {
    if (socket_path.size() > kSocketPathMax) return std::nullopt;
    Result<int> fd = io.connectUnixSocket(socket_path, kKeepWaitMs);
    if (!fd) return std::nullopt;
    if (!keepPeerTrusted(*fd)) {
        io.closeSocket(*fd);
        return std::nullopt;
    }
    return *fd;
}

// The charter changes answers but is not part of the key, so runs that turn
// it off or name another one must neither reuse nor store answers.
bool charterAsUsual(const EnvMap& env) {
    if (charterSwitches.no_config != 0) return false;
    if (std::optional<std::string_view> noConfig = env.get("ZODE_NO_CONFIG")) {
        if (parseEnvFlag(std::string(*noConfig).c_str())) return false;
    }
    return !env.get("ZODE_CHARTER").has_value();
}

bool eligible(const VerbSpec& verb, IoLayer& io, const EnvMap& env) {
    return verb.keep_eligible == 1 && !env.get("ZODE_NO_KEEP").has_value() && !io.isTerminal(1) &&
           charterAsUsual(env);
}

// The lookup exchange on a trusted, connected socket: hello, lookup, reply.
KeepOutcome askDaemon(int fd, std::string_view key, KeepDeadline deadline) {
    Result<bool> compatible = probeKeepDaemon(fd, deadline);
    if (!compatible || !*compatible) return {};
    if (sendKeepBytes(fd, keepFrameBytes(KeepKind::Lookup, key), deadline) != Error::None) return {};
    Result<KeepFrame> reply = readKeepFrame(fd, deadline);
    if (!reply || reply->kind != static_cast<uint8_t>(KeepKind::LookupReply)) return {};
    return parseKeepReply(reply->payload);
}

// Whether the daemon serves this working directory: the tree file beside the
// socket names its real path.
bool daemonServesHere(IoLayer& io, const std::string& socket_path) {
    std::string tree = keepTreePath(socket_path);
    if (tree.size() >= kTreePathBuffer) return false;
    Result<std::string> cwd = io.realPath(".");
    return cwd && fileContentEquals(tree.c_str(), *cwd);
}

KeepOutcome lookUp(IoLayer& io, const std::string& socket_path, std::string_view key) {
    if (!daemonServesHere(io, socket_path)) return {};
    const KeepDeadline deadline = keepDeadlineIn(kKeepLookupMs);
    std::optional<int> fd = connectKeep(io, socket_path);
    if (!fd) return {};
    KeepSocket socket(io, *fd);
    return askDaemon(socket.fd(), key, deadline);
}

// Whether a kept answer holds only bytes a fresh run writes: no control byte
// but line feeds and tabs, and escapes only in the OSC-8 links a run with
// links on puts around paths. Anything else came from elsewhere and could
// reach the terminal as a command.
bool writableAsKept(std::string_view output, bool links) {
    for (size_t at = 0; at < output.size();) {
        const auto byte = static_cast<unsigned char>(output[at]);
        if (byte == 0x1b && links) {
            if (output.substr(at).starts_with(kLinkCloser)) {
                at += kLinkCloser.size();
                continue;
            }
            if (!output.substr(at).starts_with(kLinkOpener)) return false;
            const size_t end = output.find(kLinkUrlEnd, at + kLinkOpener.size());
            if (end == std::string_view::npos) return false;
            const std::string_view url = output.substr(at + kLinkOpener.size(), end - at - kLinkOpener.size());
            if (pathNeedsQuoting(url)) return false;
            at = end + kLinkUrlEnd.size();
            continue;
        }
        if ((byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7f) return false;
        ++at;
    }
    return true;
}

// Whether a run could have ended with the kept status: a verb ends with 0, and
// every error past start-up with 2 (status 1 is the environment's, read before
// the daemon is asked). Another came from elsewhere and would tell the caller
// of a failure no run had.
bool endableAsKept(uint8_t status) { return status == 0 || status == 2; }

[[noreturn]] void replay(const VerbSpec& verb, std::span<const std::string_view> args, const KeepOutcome& hit) {
    if (!hit.output.empty()) writeStdoutCapped(hit.output);
    finishOutput();
    traceKeepRecall(verb.name, args, hit.epoch, hit.output.size());
    exitProcess(hit.exit_status);
}

void arm(IoLayer& io, std::string socket_path, std::string key, uint64_t epoch) {
    auto offer = std::make_unique<KeepOffer>();
    offer->io = &io;
    offer->socket_path = std::move(socket_path);
    offer->key = std::move(key);
    offer->epoch = epoch;
    offer->capture = std::make_unique<std::string>();
    KeepCapture& capture = runState.capture;
    {
        std::lock_guard guard(capture.lock);
        capture.list = offer->capture.get();
        capture.torn = false;
    }
    runState.offer = offer.release();
}

void offerCaptured(KeepOffer& offer) {
    bool torn;
    {
        KeepCapture& capture = runState.capture;
        std::lock_guard guard(capture.lock);
        capture.list = nullptr;
        torn = capture.torn;
    }
    if (torn) {
        if (traceOn(TraceLens::Warm)) emitTraceLine("keep: copy torn \u2014 nothing offered\n");
        return;
    }
    // Output the budget held back or cut is missing from the copy as surely as
    // a torn write's: replayed, it would pass for the whole answer, without
    // the truncation note and hints that came with it.
    if (outputBudget.truncated.load() != 0) {
        if (traceOn(TraceLens::Warm)) emitTraceLine("keep: output cut \u2014 nothing offered\n");
        return;
    }
    const std::string& output = *offer.capture;
    if (traceOn(TraceLens::Warm)) traceKeepOffer(output.size(), offer.epoch);

    const KeepDeadline deadline =
        keepDeadlineIn(kKeepOfferMs + kKeepOfferMsPerMiB * static_cast<int>((output.size() + offer.key.size()) >> 20));
    std::optional<int> fd = connectKeep(*offer.io, offer.socket_path);
    if (!fd) return;
    KeepSocket socket(*offer.io, *fd);
    Result<bool> compatible = probeKeepDaemon(socket.fd(), deadline);
    if (!compatible) {
        traceSpared(kOfferSpared, compatible.error());
        return;
    }
    if (!*compatible) return;
    // A frame past the limit would be refused by the daemon's own reader.
    Result<std::string> frame = buildKeepOfferFrame(offer.epoch, offer.key, output);
    if (!frame) {
        traceSpared(kOfferSpared, frame.error());
        return;
    }
    // Nothing is read back; a failed send only costs the reuse.
    sendKeepBytes(socket.fd(), *frame, deadline);
}

}  // namespace

void lookupKeep(const VerbSpec& verb, std::span<const std::string_view> args, IoLayer& io, const EnvMap& env) {
    if (!eligible(verb, io, env)) return;
    // The charter is not part of the key: one that cannot be parsed ends the
    // run as the verb would end it, before a kept answer could stand in.
    if (reportRefusedCharter()) exitProcess(2);
    // Running out of memory while asking only costs the reuse.
    std::string socket_path;
    std::string key;
    KeepOutcome outcome;
    try {
        socket_path = keepSocketPath(env);
        Result<std::string> built = buildKeepKey(verb.name, args, io, env);
        if (!built) return;
        key = std::move(*built);
        outcome = lookUp(io, socket_path, key);
    } catch (const std::bad_alloc&) {
        return;
    }
    switch (outcome.kind) {
        case KeepOutcomeKind::None:
            if (traceOn(TraceLens::Warm)) traceNoKeep(verb.name, socket_path);
            return;
        case KeepOutcomeKind::Miss:
            if (traceOn(TraceLens::Warm)) traceKeepMiss(verb.name, outcome.epoch);
            try {
                arm(io, std::move(socket_path), std::move(key), outcome.epoch);
            } catch (const std::bad_alloc&) {
            }
            return;
        case KeepOutcomeKind::Hit:
            if (!endableAsKept(outcome.exit_status)) {
                if (traceOn(TraceLens::Warm)) traceKeptStatusRefused(verb.name, outcome.epoch, outcome.exit_status);
            } else if (writableAsKept(outcome.output, runState.link_config.enabled)) {
                replay(verb, args, outcome);
            } else if (traceOn(TraceLens::Warm)) {
                traceKeptAnswerRefused(verb.name, outcome.epoch);
            }
            // Computed afresh, and offered in place of what the daemon holds.
            try {
                arm(io, std::move(socket_path), std::move(key), outcome.epoch);
            } catch (const std::bad_alloc&) {
            }
            return;
    }
}

void sendKeepOffer() {
    std::unique_ptr<KeepOffer> offer(runState.offer);
    runState.offer = nullptr;
    if (!offer) return;
    try {
        offerCaptured(*offer);
    } catch (const std::bad_alloc&) {
        traceSpared(kOfferSpared, Error::OutOfMemory);
    }
}

}  // namespace prask

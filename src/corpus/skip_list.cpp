#include "corpus/skip_list.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>

#include "common/bytes.h"
#include "common/quoted_text.h"
#include "common/spin_lock.h"
#include "corpus/charter.h"
#include "corpus/env_list.h"
#include "system/diagnostics.h"
#include "system/state_dir.h"

namespace prask {

// Grouped by length, the order the walks have always listed them in.
constinit const std::array<std::string_view, 36> kDefaultSkipDirs = {
    ".hg", "out",                                                                  // 3
    ".svn", "dist", "venv", "Pods", ".git",                                        // 4
    ".zode", "build", ".next", ".idea", ".venv",                                   // 5
    ".cache", "target", ".build", "vendor", ".turbo", ".local",                    // 6
    ".github", ".vscode", ".cursor", "zig-out", "zig-pkg",                         // 7
    ".swiftpm", "coverage",                                                        // 8
    ".zig-cache", "dist-types",                                                    // 10
    ".ruff_cache", ".mypy_cache", "__pycache__", "DerivedData", ".pnpm-store",     // 11
    "node_modules",                                                                // 12
    ".pytest_cache", "site-packages", ".parcel-cache",                             // 13
};

bool isDefaultSkipDir(std::string_view name) {
    if (name.size() < 3 || name.size() > 13) return false;
    for (std::string_view skipped : kDefaultSkipDirs) {
        if (skipped.size() == name.size() && std::memcmp(skipped.data(), name.data(), name.size()) == 0) return true;
    }
    return false;
}

static_assert(kDefaultSkipDirs.size() <= 64, "one bit a name");

void BuiltinSkips::add(std::string_view name) {
    // A hidden folder (`.git`, `.zode`) is left out as hidden anyway.
    if (name.starts_with('.')) return;
    for (size_t i = 0; i < kDefaultSkipDirs.size(); ++i) {
        if (kDefaultSkipDirs[i] == name) {
            names |= uint64_t{1} << i;
            ++directories;
            return;
        }
    }
}

namespace {

constexpr size_t kSkipFileLimit = 4096;
constexpr size_t kSkipPathLimit = 1024;

// Built once, then only read. The names are views that are never freed: into
// the environment, into the charter (kept for the whole process), or into
// file_text.
struct SkipList {
    std::string_view names[kSkipListCapacity] = {};
    size_t count = 0;
    Error refused = Error::None;  // the charter's, when it was refused
    std::atomic<uint8_t> built{0};
    SpinLock lock;
    char file_text[kSkipFileLimit] = {};
};

constinit SkipList skipList;

bool appendName(std::string_view name) {
    if (skipList.count == kSkipListCapacity) return false;
    skipList.names[skipList.count++] = name;
    return true;
}

// The state directory: ZODE_DIR without its trailing '/' bytes when something
// is left, else the one the upward search finds.
std::string_view stateDirectory() {
    if (const char* named = std::getenv("ZODE_DIR")) {
        std::string_view dir(named);
        while (!dir.empty() && dir.back() == '/') dir.remove_suffix(1);
        if (!dir.empty()) return dir;
    }
    return findStateDir();
}

// One read of at most 4096 bytes of D/skips.list; names point into file_text.
// Returns the number of names that found the list full.
size_t appendSkipFileNames(std::string_view dir) {
    constexpr std::string_view kFileName = "/skips.list";
    char path[kSkipPathLimit];
    if (dir.size() + kFileName.size() + 1 > sizeof path) return 0;
    std::memcpy(path, dir.data(), dir.size());
    std::memcpy(path + dir.size(), kFileName.data(), kFileName.size());
    path[dir.size() + kFileName.size()] = '\0';

    // O_NONBLOCK and the regular-file test keep a FIFO of that name from
    // stalling every walk.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat status;
    ssize_t got = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        do {
            got = ::read(fd, skipList.file_text, sizeof skipList.file_text);
        } while (got < 0 && errno == EINTR);
    }
    ::close(fd);
    if (got <= 0) return 0;

    std::string_view text(skipList.file_text, static_cast<size_t>(got));
    size_t at = 0;
    size_t dropped = 0;
    while (at < text.size()) {
        if (text[at] == '\r' || text[at] == '\n') {
            ++at;
            continue;
        }
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimBlanks(text.substr(at, end - at));
        at = end;
        if (line.empty() || line[0] == '#') continue;
        if (!appendName(line)) ++dropped;
    }
    return dropped;
}

// The names each source lost to a full list.
struct DroppedNames {
    size_t env = 0;
    size_t charter = 0;
    size_t file = 0;
};

// One note for the names past the list's capacity, with how many each
// source lost: a setting that is ignored is said, not dropped silently.
void noteDroppedNames(const DroppedNames& dropped, std::string_view charter_path, std::string_view state_dir) {
    const size_t total = dropped.env + dropped.charter + dropped.file;
    if (total == 0) return;
    try {
        std::string line = "prask: note: the skip list holds " + std::to_string(kSkipListCapacity) +
                           " names at most; " + std::to_string(total) + " passed over:";
        const char* separator = " ";
        auto source = [&](size_t count, std::string_view where, std::string_view suffix) {
            if (count == 0) return;
            line.append(separator).append(std::to_string(count)).append(" from ").append(where).append(suffix);
            separator = ", ";
        };
        std::string shown;
        source(dropped.env, "ZODE_SKIP", "");
        source(dropped.charter, terminalSafePath(shown, charter_path), "");
        source(dropped.file, terminalSafePath(shown, state_dir), "/skips.list");
        line.push_back('\n');
        emitDiagnostic({line});
    } catch (const std::bad_alloc&) {
        // The note is the one thing lost; the list stands as built.
    }
}

void buildSkipList() {
    DroppedNames dropped;
    if (const char* env = std::getenv("ZODE_SKIP")) {
        forEachEnvListPiece(env, [&](std::string_view piece) {
            if (!appendName(piece)) ++dropped.env;
            return true;
        });
    }
    Result<const Charter*> charter = loadCharter();
    if (!charter) skipList.refused = charter.error();
    std::string_view charter_path;
    if (charter && *charter != nullptr) {
        charter_path = (*charter)->path;
        for (const std::string& name : (*charter)->skip) {
            if (!appendName(name)) ++dropped.charter;
        }
    }
    const std::string_view state_dir = stateDirectory();
    dropped.file = appendSkipFileNames(state_dir);
    noteDroppedNames(dropped, charter_path, state_dir);
}

}  // namespace

void settleSkipList() {
    if (skipList.built.load(std::memory_order_acquire) != 0) return;
    std::lock_guard guard(skipList.lock);
    if (skipList.built.load(std::memory_order_relaxed) == 0) {
        buildSkipList();
        skipList.built.store(1, std::memory_order_release);
    }
}

bool isSkippedName(std::string_view name) {
    settleSkipList();
    for (size_t i = 0; i < skipList.count; ++i) {
        if (skipList.names[i] == name) return true;
    }
    return false;
}

Error skipListError() { return skipList.built.load(std::memory_order_acquire) != 0 ? skipList.refused : Error::None; }

}  // namespace prask

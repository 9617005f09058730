#include "store/reconcile.h"

#include <cstdio>
#include <new>
#include <optional>
#include <string_view>
#include <unordered_set>

#include "store/state/file_reread.h"
#include "store/walks/reconcile_walk.h"
#include "store/walks/rooted_open.h"
#include "system/diagnostics.h"
#include "system/io_layer.h"
#include "system/trace.h"

namespace prask::store {
namespace {

// The deadline is looked at once per this many files.
constexpr size_t kDeadlineStride = 1024;

double millisecondsSince(IoLayer& io, int64_t start) { return static_cast<double>(io.monotonicNs() - start) / 1e6; }

// Takes over the state a changed generation had openStore build; the lock,
// the budget, the roots as given and the state's place stay.
void adoptState(EngineState& state, EngineState& fresh) {
    state.file_records.clear();
    state.pathIds.clear();
    state.files = std::move(fresh.files);
    state.crests = std::move(fresh.crests);
    state.postings = std::move(fresh.postings);
    state.pathIds = std::move(fresh.pathIds);
    state.generation = std::move(fresh.generation);
    state.ignored_paths = std::move(fresh.ignored_paths);
    state.ignored_paths_stale = fresh.ignored_paths_stale;
    state.reference_time = fresh.reference_time;
}

bool sameFile(const FileStamp& a, const FileStamp& b) {
    return a.size == b.size && a.device == b.device && a.inode == b.inode;
}

// What the index holds of the path: its record's stamp, or the stamp the
// file table took (id: the path's file id, when it has one); null for a path
// the index must read (new, or gone before).
const FileStamp* knownStamp(const EngineState& state, std::string_view path, std::optional<uint32_t> id) {
    if (!state.file_records.empty()) {
        if (auto record = state.file_records.find(path); record != state.file_records.end()) {
            return record->second.removal == Removal::Gone ? nullptr : &record->second.stamp;
        }
    }
    if (!id || *id >= state.files.stamps.size()) return nullptr;
    return &state.files.stamps[*id];
}

bool needsReread(const EngineState& state, const WalkedFile& file, std::optional<uint32_t> id, WallNanos reference) {
    const FileStamp* known = knownStamp(state, file.path, id);
    if (known == nullptr) return true;
    FileStamp now = file.stamp;
    if (!now.modified || !now.changed) {
        std::optional<FileStamp> stamped = statFileStamp(std::string(file.path).c_str());
        if (!stamped || !stamped->modified || !stamped->changed) return true;
        now = *stamped;
    }
    if (!sameFile(now, *known)) return true;
    const WallNanos settled = reference - kClockMargin;
    return *now.modified >= settled || *now.changed >= settled;
}

// What the walk's workers decide of a file, in its note: its file id plus
// one (0 for none), and whether it must be read again.
constexpr uint64_t kRereadBit = uint64_t{1} << 63;

uint64_t noteOf(const EngineState& state, const WalkedFile& file, WallNanos reference) {
    std::optional<uint32_t> id;
    if (auto found = state.pathIds.find(file.path); found != state.pathIds.end()) id = found->second;
    const uint64_t idNote = id ? uint64_t{*id} + 1 : 0;
    return idNote | (needsReread(state, file, id, reference) ? kRereadBit : 0);
}

// The paths the walk found: file ids of the table's, the others by name.
struct SeenPaths {
    std::vector<bool> ids;
    std::unordered_set<std::string_view> others;

    bool contains(const EngineState& state, std::string_view path) const {
        auto id = state.pathIds.find(path);
        return id != state.pathIds.end() ? ids[id->second] : others.contains(path);
    }
};

void putFileRecord(EngineState& state, std::string_view path, FileRecord record) {
    if (auto found = state.file_records.find(path); found != state.file_records.end()) {
        found->second = std::move(record);
    } else {
        state.file_records.emplace(std::string(path), std::move(record));
    }
}

// Hides the served files the walk did not find; returns how many. Records
// of paths outside the file table that are gone are dropped, so the map
// does not grow with every file that ever passed through the tree.
uint64_t hideVanished(EngineState& state, const SeenPaths& seen) {
    uint64_t hidden = 0;
    for (uint32_t id = 0; id < state.files.size(); ++id) {
        const std::string_view path = state.files.paths[id];
        if (seen.ids[id] || seen.contains(state, path)) continue;  // a repeated path has one id seen
        auto record = state.file_records.find(path);
        if (record == state.file_records.end()) {
            FileRecord gone;
            gone.removed = true;
            gone.removal = Removal::Gone;
            state.file_records.emplace(std::string(path), std::move(gone));
            ++hidden;
        } else if (record->second.removal != Removal::Gone) {
            hidden += record->second.removed ? 0 : 1;
            record->second = FileRecord{};
            record->second.removed = true;
            record->second.removal = Removal::Gone;
        }
    }
    std::erase_if(state.file_records, [&](const auto& entry) {
        const bool drop = !state.pathIds.contains(entry.first) && !seen.others.contains(entry.first);
        if (drop && !entry.second.removed) ++hidden;
        return drop;
    });
    return hidden;
}

}  // namespace

std::string reconcileTraceLine(double walkMs, uint64_t files, double rereadMs) {
    char line[160];
    std::snprintf(line, sizeof line, "reconcileFull: walk %.1f ms (%llu files) \xC2\xB7 reread %.1f ms\n", walkMs,
                  static_cast<unsigned long long>(files), rereadMs);
    return line;
}

std::expected<ReconcileOutcome, Error> reconcileIndex(EngineState& state) {
    try {
        IoLayer& io = *state.io;
        ReconcileOutcome outcome;
        Result<std::string> generation = readPairGen(state.place);
        if (!generation) return fail(generation.error());
        if (*generation != state.generation) {
            auto fresh = openStoreAt(rootsFromHere(state), state.working_dir, state.place);
            if (!fresh) {
                if (fresh.error() == Error::OutOfMemory) return fail(Error::OutOfMemory);
                outcome.complete = false;
                return outcome;
            }
            adoptState(state, **fresh);
        }

        const WallNanos start = readWallClock();
        const int64_t deadline = state.query_budget != 0 ? io.monotonicNs() + static_cast<int64_t>(state.query_budget) : 0;
        int64_t phase = io.monotonicNs();
        // The workers only read the state: the caller holds it exclusively,
        // and nothing writes it until they are joined.
        const WallNanos reference = state.reference_time;
        const std::vector<std::string> roots = rootsFromHere(state);
        Result<ReconcileWalk> walk = walkForReconcile(
            io, roots, [&state, reference](WalkedFile& file) { file.note = noteOf(state, file, reference); });
        if (!walk) return fail(walk.error());
        outcome.walked = walk->files.size();
        // Unread directories may hold files that changed: nothing is taken
        // as gone or unchanged from a partial list.
        if (walk->incomplete) {
            outcome.complete = false;
            return outcome;
        }
        const double walkMs = millisecondsSince(io, phase);
        phase = io.monotonicNs();

        SeenPaths seen;
        seen.ids.assign(state.files.size(), false);
        // Opened at the first file to read again: most searches read none.
        std::optional<RootedOpener> opener;
        for (size_t i = 0; i < walk->files.size(); ++i) {
            const WalkedFile& file = walk->files[i];
            if (deadline != 0 && i % kDeadlineStride == 0 && io.monotonicNs() >= deadline) {
                outcome.complete = false;
                outcome.timed_out = true;
                return outcome;
            }
            const uint64_t idNote = file.note & ~kRereadBit;
            if (idNote != 0) {
                seen.ids[idNote - 1] = true;
            } else {
                seen.others.insert(file.path);
            }
            if ((file.note & kRereadBit) == 0) continue;
            if (!opener) opener.emplace(roots);
            putFileRecord(state, file.path, rereadFile(*opener, file.path, file.stamp));
            ++outcome.reread;
        }
        if (traceOn(TraceLens::Reconcile)) {
            emitTraceLine(reconcileTraceLine(walkMs, walk->files.size(), millisecondsSince(io, phase)));
        }
        outcome.removed = hideVanished(state, seen);
        // The walk saw the tree as it is now; the files it left out may have
        // changed with it, so the scope check lists them again before use.
        state.ignored_paths_stale = true;
        state.reference_time = start;
        return outcome;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask::store

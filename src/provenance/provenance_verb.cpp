#include "provenance/provenance_verb.h"

#include <exception>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/processor_count.h"
#include "common/quoted_text.h"
#include "corpus/charter.h"
#include "corpus/roots.h"
#include "corpus/skip_list.h"
#include "corpus/tree_file.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "provenance/codex_shelf.h"
#include "provenance/cross_parse.h"
#include "provenance/gone_shelf_files.h"
#include "provenance/phrase_rows.h"
#include "provenance/provenance_args.h"
#include "provenance/provenance_output.h"
#include "provenance/shelf_file.h"
#include "provenance/staleness_count.h"
#include "system/diagnostics.h"
#include "system/io_layer.h"
#include "system/state_dir.h"
#include "system/thread.h"
#include "system/trace.h"

namespace prask {
namespace {

[[noreturn]] void failRun(std::string_view message) {
    flushStdout();
    emitDiagnostic({message});
    exitProcess(2);
}

// A parsed shelf whose signets may still be being checked: hashing the
// file twice takes about as long as building the index and cross-parsing the
// text, so the checks run on while the text is parsed, and must hold before
// anything that came of the shelf is shown.
struct LoadedShelf {
    CodexShelf shelf;
    PendingSignets signets;  // after the shelf, whose bytes they read
};

// Ends the run with the shelf messages when the shelf is missing or damaged,
// after `before_exit`. `on_read` sees the file's bytes before they are
// parsed. The shelf keeps the file's bytes: its index is read in place.
template <typename OnRead, typename BeforeExit>
LoadedShelf loadShelf(const std::string& path, OnRead on_read, BeforeExit before_exit) {
    LoadedShelf loaded;
    Result<CodexShelf> shelf = [&] {
        Result<ShelfBytes> bytes = readShelfFile(path.c_str());
        if (!bytes) {
            before_exit();
            failCodexShelf(bytes.error(), path);
        }
        on_read(bytes->view());
        return parseCodexShelf(std::move(*bytes), SignetPolicy::Verify, &loaded.signets);
    }();
    if (!shelf) {
        before_exit();
        failCodexShelf(shelf.error(), path);
    }
    // Text positions travel in the shelf's 32-bit samples: a longer text
    // cannot be located without wrapping. A damaged shelf says so first.
    if (shelf->index.text_length - 1 > kMaxProvenanceText) {
        before_exit();
        if (!loaded.signets.hold()) failCodexShelf(Error::Corrupt, path);
        std::string shown;
        failRun("prask provenance: codex shelf at " + std::string(terminalSafePath(shown, path)) + " indexes " +
                std::to_string(shelf->index.text_length - 1) + " bytes; shelves of 4 GiB or more are not supported\n");
    }
    loaded.shelf = std::move(*shelf);
    return loaded;
}

// Shelf paths are relative to the project root, the level that holds the
// state directory, wherever the run starts: "" there, "../" one level below.
std::string projectRootPrefix() {
    constexpr std::string_view kStateDirName = ".zode";
    const std::string_view state_dir = findStateDir();
    return std::string(state_dir.substr(0, state_dir.size() - kStateDirName.size()));
}

// The count of files changed since the shelf was built, and of the shelf's
// files that are gone. It needs only the build time and the shelf's paths,
// which the shelf's header gives as soon as the file is read, so it runs
// beside the parsing, the cross-parse and the verification when settling and
// walking the roots can write nothing; otherwise it runs after the rows,
// where the roots' notes have always come. The charter was checked before:
// the count never meets a refused one.
class StalenessCount {
public:
    explicit StalenessCount(IoLayer& io) : io_(io) {}
    StalenessCount(const StalenessCount&) = delete;
    StalenessCount& operator=(const StalenessCount&) = delete;
    ~StalenessCount() { wait(); }

    // `file`: the shelf file's bytes, not parsed yet; `root_prefix` leads
    // from the working directory to the project root its paths start at.
    void startEarly(std::string_view file, std::string_view root_prefix) {
        const std::optional<int64_t> build_time = peekShelfBuildTime(file);
        const std::optional<PeekedShelfPaths> paths = peekShelfPaths(file);
        if (!build_time || !paths || !defaultRootsAreQuiet()) return;
        // The file's bytes may be freed before the count ends (a damaged
        // shelf ends the run after waiting for it): it takes its own copy.
        // Short of memory for it, the count runs after the rows.
        std::string blob, prefix;
        try {
            blob = paths->blob;
            prefix = root_prefix;
        } catch (const std::bad_alloc&) {
            return;
        }
        Result<Thread> thread = Thread::start([this, build_time = *build_time, count = paths->count,
                                               blob = std::move(blob), prefix = std::move(prefix)] {
            // A blob the parse will refuse: the count is left to finish(),
            // which the run then does not reach.
            Result<std::vector<std::string_view>> split = splitPathBlob(blob, count);
            if (!split) return;
            stale_ = this->count(build_time, *split, prefix);
            counted_ = true;
        });
        if (!thread) return;
        thread_ = std::move(*thread);
        started_ = true;
    }

    // Joins an early count; called before the process ends from inside. A
    // count that failed on its thread ends the run as on the main thread.
    void wait() {
        try {
            thread_.join();
        } catch (const std::bad_alloc&) {
            failOutOfMemory();
        } catch (const std::exception&) {
            failWithError(Error::Unexpected);
        }
    }

    // The number of changed files since the shelf's build time (the one an
    // early count started with) and of its files that are gone; the changed
    // ones are 0 when the roots or the count failed, except that a count
    // short of file descriptors is an error (a part of the tree counted as
    // the whole would understate the note). Beside a count, each root it
    // could not read is named, here on the calling thread, after the rows.
    Result<uint64_t> finish(const CodexShelf& shelf, std::string_view root_prefix) {
        if (started_) wait();
        if (!counted_) {
            try {
                stale_ = count(shelf.build_time_ns, shelf.paths, root_prefix);
            } catch (const std::bad_alloc&) {
                failOutOfMemory();
            }
        }
        if (stale_ && stale_->walked) {
            try {
                reportUnreadRoots(std::vector<std::string_view>(roots_.begin(), roots_.end()));
            } catch (const std::bad_alloc&) {
                failOutOfMemory();
            }
        }
        if (!stale_) return std::unexpected(stale_.error());
        return stale_->changed + stale_->gone;
    }

private:
    struct Stale {
        uint64_t changed = 0;
        uint64_t gone = 0;
        bool walked = false;  // the roots were settled and walked without a shortage
    };

    // Throws std::bad_alloc.
    Result<Stale> count(int64_t build_time_ns, std::span<const std::string_view> stored, std::string_view root_prefix) {
        Stale stale;
        Result<std::vector<std::string>> roots = defaultRoots();
        if (!roots) {
            stale.gone = countGoneShelfFiles(stored, root_prefix);
            return stale;
        }
        GoneShelfFiles gone(stored, root_prefix);
        Result<std::vector<std::string>> changed = countChangedSinceShelf(io_, *roots, build_time_ns, &gone);
        roots_ = std::move(*roots);
        if (!changed && isDescriptorShortage(changed.error())) return std::unexpected(changed.error());
        stale.walked = true;
        stale.changed = changed ? changed->size() : 0;
        stale.gone = gone.count();
        return stale;
    }

    IoLayer& io_;
    Result<Stale> stale_ = Stale{};   // written by the early thread, read after the join
    std::vector<std::string> roots_;  // the count's, likewise
    bool started_ = false;
    bool counted_ = false;  // by the early thread, likewise
    Thread thread_;
};

}  // namespace

void failCodexShelf(Error error, std::string_view path) {
    // Memory that ran out says nothing about the shelf.
    if (error == Error::OutOfMemory) failOutOfMemory();
    const bool missing = error == Error::FileNotFound;
    flushStdout();
    std::string shown;
    emitDiagnostic({missing ? "no" : "corrupt", " codex shelf at ", terminalSafePath(shown, path),
                    " \xE2\x80\x94 run `kinset index --shelf` (or `zode codex build`) to ", missing ? "build" : "rebuild",
                    " it\n"});
    exitProcess(2);
}

Error runProvenanceVerb(IoLayer& io, std::span<const std::string_view> args) {
    std::variant<ProvenanceOptions, ProvenanceArgError> parsed = parseProvenanceArgs(args);
    if (const auto* error = std::get_if<ProvenanceArgError>(&parsed)) failRun(error->message);
    const ProvenanceOptions& options = std::get<ProvenanceOptions>(parsed);
    if (options.text.size() > kMaxProvenanceText) {
        failRun("prask provenance: TEXT of " + std::to_string(options.text.size()) +
                      " bytes is too long (at most 4294967295)\n");
    }
    // A charter that cannot be parsed ends the run with its messages before
    // the shelf is read, so no row stands on standard output beside them.
    // The skip list's note, if any, follows here too, whichever thread walks.
    if (reportRefusedCharter()) exitProcess(2);
    settleSkipList();

    const int64_t started = io.monotonicNs();
    const std::string shelf_path(codexShelfPath());
    std::string root_prefix;
    try {
        root_prefix = projectRootPrefix();
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
    StalenessCount staleness(io);
    // The shelf's parse takes the build time and the paths from the same
    // bytes.
    const auto startCount = [&](std::string_view file) { staleness.startEarly(file, root_prefix); };
    LoadedShelf loaded = loadShelf(shelf_path, startCount, [&] { staleness.wait(); });
    const CodexShelf& shelf = loaded.shelf;
    std::vector<ProvenancePhrase> phrases;
    bool cut = true;
    try {
        phrases = crossParse(shelf.index, options.text, processorCount(8));
    } catch (const std::bad_alloc&) {
        cut = false;
    }
    if (!loaded.signets.hold()) {
        staleness.wait();
        failCodexShelf(Error::Corrupt, shelf_path);
    }
    if (!cut) return Error::OutOfMemory;
    ProvenanceTally tally;
    tally.load_parse_ms = static_cast<double>(io.monotonicNs() - started) / 1e6;
    tally.min_phrase = options.min_phrase;
    tally.shelf_files = shelf.paths.size();

    const PhraseRowsRequest request{.text = options.text,
                                    .json = options.json,
                                    .min_phrase = options.min_phrase,
                                    .context = options.context,
                                    .root_prefix = root_prefix};
    const PhraseRows rows = buildPhraseRows(shelf, phrases, request, processorCount(8));
    if (rows.error != Error::None) {
        staleness.wait();
        if (rows.error == Error::Corrupt) failCodexShelf(Error::Corrupt, shelf_path);
        if (isDescriptorShortage(rows.error)) return rows.error;
        failOutOfMemory();
    }
    tally.located = rows.located;
    tally.drifted = rows.drifted;
    tally.skipped = rows.skipped;
    const std::string& out = rows.rows;
    writeStdoutWhole(out);
    finishOutput();
    if (rows.past_bound > 0) writeLocateBoundNote(rows.past_bound);

    const Result<uint64_t> changed = staleness.finish(shelf, root_prefix);
    if (!changed) return changed.error();
    if (*changed > 0) writeStalenessNote(*changed);

    if (recordsAsJson(options.json)) {
        const std::string record = formatProvenanceRecord(tally);
        if (!record.empty()) emitTraceLine(record);
    } else {
        writeProvenanceSummary(tally);
    }
    return Error::None;
}

}  // namespace prask

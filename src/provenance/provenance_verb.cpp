#include "provenance/provenance_verb.h"

#include <cstdlib>
#include <new>
#include <string>
#include <variant>
#include <vector>

#include "corpus/roots.h"
#include "front/diagnostics.h"
#include "front/io_layer.h"
#include "front/run_end.h"
#include "front/run_state.h"
#include "front/state_dir.h"
#include "front/stdout_layer.h"
#include "provenance/codex_shelf.h"
#include "provenance/cross_parse.h"
#include "provenance/parallel_tasks.h"
#include "provenance/phrase_rows.h"
#include "provenance/provenance_args.h"
#include "provenance/provenance_output.h"
#include "provenance/shelf_file.h"
#include "provenance/staleness_count.h"

namespace prask {
namespace {

[[noreturn]] void failRun(std::string_view message) {
    flushStdout();
    emitDiagnostic({message});
    exitProcess(2);
}

// Ends the run with the shelf messages when the shelf is missing or damaged.
// The shelf keeps the mapped file: its index is read in place.
CodexShelf loadShelf(const std::string& path) {
    Result<CodexShelf> shelf = [&] {
        Result<ShelfBytes> bytes = readShelfFile(path.c_str());
        if (!bytes) failCodexShelf(Error::FileNotFound, path);
        return parseCodexShelf(std::move(*bytes));
    }();
    if (!shelf) failCodexShelf(Error::Corrupt, path);
    // Text positions travel in the shelf's 32-bit samples: a longer text
    // cannot be located without wrapping.
    if (shelf->index.text_length - 1 > kMaxProvenanceText) {
        failRun("prask provenance: codex shelf at " + path + " indexes " +
                std::to_string(shelf->index.text_length - 1) + " bytes; shelves of 4 GiB or more are not supported\n");
    }
    return std::move(*shelf);
}

// Shelf paths are relative to the project root, the level that holds the
// state directory, wherever the run starts: "" there, "../" one level below.
std::string projectRootPrefix() {
    constexpr std::string_view kStateDirName = ".zode";
    const std::string_view state_dir = findStateDir();
    return std::string(state_dir.substr(0, state_dir.size() - kStateDirName.size()));
}

bool summaryAsJson(bool json_flag) {
    if (std::getenv("ZODE_TRACE_FORMAT") != nullptr) return runState.trace_format == 1;
    return json_flag;
}

}  // namespace

Error runProvenanceVerb(IoLayer& io, std::span<const std::string_view> args) {
    std::variant<ProvenanceOptions, ProvenanceArgError> parsed = parseProvenanceArgs(args);
    if (const auto* error = std::get_if<ProvenanceArgError>(&parsed)) failRun(error->message);
    const ProvenanceOptions& options = std::get<ProvenanceOptions>(parsed);
    if (options.text.size() > kMaxProvenanceText) {
        failRun("prask provenance: TEXT of " + std::to_string(options.text.size()) +
                      " bytes is too long (at most 4294967295)\n");
    }

    const int64_t started = io.monotonicNs();
    const std::string shelf_path(codexShelfPath());
    const CodexShelf shelf = loadShelf(shelf_path);
    std::vector<ProvenancePhrase> phrases;
    try {
        phrases = crossParse(shelf.index, options.text, processorCount());
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }
    ProvenanceTally tally;
    tally.load_parse_ms = static_cast<double>(io.monotonicNs() - started) / 1e6;
    tally.min_phrase = options.min_phrase;
    tally.shelf_files = shelf.paths.size();

    std::string root_prefix;
    try {
        root_prefix = projectRootPrefix();
    } catch (const std::bad_alloc&) {
        failOutOfMemory();
    }
    const PhraseRowsRequest request{.text = options.text,
                                    .json = options.json,
                                    .min_phrase = options.min_phrase,
                                    .context = options.context,
                                    .root_prefix = root_prefix};
    const PhraseRows rows = buildPhraseRows(shelf, phrases, request, processorCount());
    if (rows.error == Error::Corrupt) failCodexShelf(Error::Corrupt, shelf_path);
    if (rows.error != Error::None) failOutOfMemory();
    tally.located = rows.located;
    tally.drifted = rows.drifted;
    tally.skipped = rows.skipped;
    const std::string& out = rows.rows;
    writeStdoutWhole(out);
    finishOutput();

    if (Result<std::vector<std::string>> roots = defaultRoots()) {
        Result<std::vector<std::string>> changed = countChangedSinceShelf(io, *roots, shelf.build_time_ns);
        if (changed && !changed->empty()) writeStalenessNote(changed->size());
    }

    if (summaryAsJson(options.json)) {
        const std::string record = formatProvenanceRecord(tally);
        if (!record.empty()) emitTraceLine(record);
    } else {
        writeProvenanceSummary(tally);
    }
    return Error::None;
}

}  // namespace prask

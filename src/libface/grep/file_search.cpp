#include "libface/grep/file_search.h"

#include <memory_resource>
#include <string>
#include <utility>

#include "common/os_error.h"
#include "common/utf16.h"
#include "front/run_end.h"
#include "libface/grep/encoding/encoding.h"
#include "libface/grep/print/line_writers.h"
#include "libface/grep/print/printer_state.h"
#include "libface/grep/read/file_replacement.h"
#include "libface/grep/search/binary_detection.h"
#include "store/state/state_files.h"
#include "system/path_diagnostic.h"

namespace prask::grep {
namespace {

// An unordered walk's worker takes the sink's lock once for this much output.
constexpr size_t kBatchBytes = 64 * 1024;

SearchScratch makeScratch(const CompiledMatcher& matcher) {
    Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), matcher);
    if (!scratch) failOutOfMemory();
    return std::move(*scratch);
}

// A buffer grown for one large file is given back once the file is done.
struct GiveBackAfterFile {
    ReadBuffer& buffer;
    ~GiveBackAfterFile() { buffer.giveBackExcess(); }
};

bool startsWithUtf16Mark(std::string_view bytes) {
    return bytes.size() >= 2 && (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"));
}

// The one byte-order mark step: a UTF-16 mark is dropped and the rest
// transcoded, a UTF-8 mark is dropped. One or no byte is left alone.
Utf8Text dropByteOrderMark(std::string_view bytes) {
    if (startsWithUtf16Mark(bytes)) return Utf8Text::owned(transcodeUtf16(bytes.substr(2), bytes[0] == '\xFF'));
    if (bytes.size() >= 3 && bytes.starts_with("\xEF\xBB\xBF")) return Utf8Text::borrowed(bytes.substr(3));
    return Utf8Text::borrowed(bytes);
}

void emit(const FileSearch& walk, FileSearchWorker& worker, std::string_view path, FileOutput file) {
    if (file.passed_over) countSkippedFile(*walk.sink);
    // A file that prints nothing takes no blank line or separator either.
    if (!file.emit || file.output.empty()) return;
    if (walk.ordered_output) {
        const std::string_view order = worker.walked_path.empty() ? path : std::string_view(worker.walked_path);
        worker.deferred.push_back(DeferredOutput{std::string(order), std::move(file.output), file.exempt, file.kind});
        return;
    }
    worker.batch_bytes += file.output.size();
    worker.batch.push_back(DeferredOutput{{}, std::move(file.output), file.exempt, file.kind});
    if (worker.batch_bytes >= kBatchBytes) flushWorkerOutput(walk, worker);
}

// The path as the grep-style printer lists a file, so a path printed here
// and one printed by the printer look alike.
void printPath(const FileSearch& walk, FileSearchWorker& worker, std::string_view path) {
    PrinterState state;
    state.settings = *walk.search.settings;
    state.links = walk.search.links;
    state.color = walk.search.color;
    printPathLine(state, path);
    emit(walk, worker, path, FileOutput{std::move(state.output), state.escape_bytes, OutputKind::File, true, false});
}

// An empty file has no line, so a count of 0, which prints when zero counts
// are asked for.
void printZeroCount(const FileSearch& walk, FileSearchWorker& worker, std::string_view path) {
    PrinterState state;
    state.settings = *walk.search.settings;
    state.links = walk.search.links;
    state.color = walk.search.color;
    state.with_path = walk.search.with_filename;
    writeCountLine(state, path, 0);
    emit(walk, worker, path, FileOutput{std::move(state.output), state.escape_bytes, OutputKind::File, true, false});
}

void searchText(const FileSearch& walk, FileSearchWorker& worker, std::string_view path, std::string_view text) {
    if (!text.empty()) {
        StandardSearch search = walk.search;
        search.counters = &worker.counters;
        emit(walk, worker, path, printStandardLines(search, worker.scratch, path, text));
        return;
    }
    const SearchSettings& s = *walk.search.settings;
    if (s.output_mode == OutputMode::FilesWithoutMatch) printPath(walk, worker, path);
    if (s.include_zero && (s.output_mode == OutputMode::CountLines || s.output_mode == OutputMode::CountMatches)) {
        printZeroCount(walk, worker, path);
    }
    if (walk.search.settings->stats) ++worker.counters.searches;
}

void printJson(const FileSearch& walk, FileSearchWorker& worker, std::string_view path, std::string_view text) {
    emit(walk, worker, path, printJsonLines(walk.search, worker.scratch, worker.json, path, text));
}

// The files-with-match and files-without-match modes are answered by a
// match in the first chunk, when the printer would answer them by one
// has-match test too.
bool listsByFirstChunk(const FileSearch& walk) {
    const OutputMode mode = walk.search.settings->output_mode;
    return walk.search.list_paths && walk.search.strategy == SearchStrategy::Auto &&
           (mode == OutputMode::FilesWithMatch || mode == OutputMode::FilesWithoutMatch);
}

void searchWithReadOptions(const FileSearch& walk, FileSearchWorker& worker, std::string_view bytes,
                           std::string_view display_path, std::string_view command_path) {
    const ReadOptions& options = *walk.read_options;
    const ReplacedBytes replaced = replaceFileBytes(options, bytes, command_path, display_path);
    if (replaced.kind == Replacement::Ended) return;
    const std::string_view own = replaced.kind == Replacement::Replaced ? std::string_view(replaced.bytes) : bytes;
    const Utf8Text text = transcodeToUtf8(encodingIdFromByte(options.encoding), own);
    searchText(walk, worker, display_path, text.bytes());
}

}  // namespace

FileSearchWorker::FileSearchWorker(const FileSearch& walk) : scratch(makeScratch(*walk.search.matcher)) {}

void flushWorkerOutput(const FileSearch& walk, FileSearchWorker& worker) {
    if (worker.batch.empty()) return;
    writeFileOutputs(*walk.sink, worker.batch);
    worker.batch.clear();
    worker.batch_bytes = 0;
}

void searchFileAtPath(const FileSearch& walk, FileSearchWorker& worker, int dirfd, std::string_view open_path,
                      std::string_view display_path, std::string_view command_path) {
    const std::string open(open_path);
    Result<OpenedFile> file = openSearchedFile(dirfd, open.c_str());
    if (!file) {
        emitPathDiagnostic(display_path, osErrorText(file.error()));
        if (walk.walk_error != nullptr) walk.walk_error->store(1);
        return;
    }
    const GiveBackAfterFile give_back{worker.buffer};
    const FirstChunk chunk = readFirstChunk(*file, worker.buffer);
    const SearchSettings& s = *walk.search.settings;

    if (s.output_mode == OutputMode::JsonLines) {
        const std::string_view bytes = readWholeFile(*file, chunk, worker.buffer);
        printJson(walk, worker, display_path, dropByteOrderMark(bytes).bytes());
        return;
    }
    if (walk.read_options != nullptr) {
        searchWithReadOptions(walk, worker, readWholeFile(*file, chunk, worker.buffer), display_path, command_path);
        return;
    }

    // UTF-16 text holds NUL bytes and must be transcoded before any probe.
    bool binary = false;
    if (!startsWithUtf16Mark(chunk.bytes)) {
        if (detectsBinary(walk.search.binary_detection, s) && findNul(chunk.bytes, 0)) {
            if (!s.stats) {
                if (s.output_mode == OutputMode::FilesWithoutMatch) countSkippedFile(*walk.sink);
                return;
            }
            binary = true;  // searched in its first chunk only, for the statistics
        }
        if (chunk.full && listsByFirstChunk(walk)) {
            ProbeSetup setup = walk.probe;
            setup.settings = walk.search.settings;
            setup.matcher = walk.search.matcher;
            if (probeHasMatch(setup, worker.probe_scratch, chunk.bytes).found) {
                if (s.output_mode == OutputMode::FilesWithMatch) printPath(walk, worker, display_path);
                return;
            }
        }
    }
    const std::string_view bytes = binary ? chunk.bytes : readWholeFile(*file, chunk, worker.buffer);
    const Utf8Text text = dropByteOrderMark(bytes);
    searchText(walk, worker, display_path, text.bytes());
}

void searchListedFile(const FileSearch& walk, FileSearchWorker& worker, int dirfd, std::string_view open_path,
                      std::string_view listed_path, std::string_view display_path, std::string_view command_path,
                      const std::optional<FileStamp>& stamp) {
    worker.walked_path.assign(listed_path);
    struct Forget {
        std::string& path;
        ~Forget() { path.clear(); }
    } forget{worker.walked_path};
    if (walk.stored_content != nullptr && stamp) {
        std::string_view store_path = listed_path;
        if (store_path.starts_with("./")) store_path.remove_prefix(2);
        const std::optional<store::StoredCopy> stored =
            store::lookupStoredContent(*walk.stored_content, store_path, *stamp, store::treePrefix());
        // A copy that cannot be read as the shard was when opened is left for the disk read.
        std::string bytes(stored ? static_cast<size_t>(stored->size) : 0, '\0');
        if (!bytes.empty() && store::readStoredCopy(*walk.stored_content, *stored, bytes.data())) {
            searchBuffer(walk, worker, display_path, bytes);
            return;
        }
    }
    searchFileAtPath(walk, worker, dirfd, open_path, display_path, command_path);
}

void searchBuffer(const FileSearch& walk, FileSearchWorker& worker, std::string_view display_path,
                  std::string_view bytes) {
    const Utf8Text text = dropByteOrderMark(bytes);
    if (walk.search.settings->output_mode == OutputMode::JsonLines) {
        printJson(walk, worker, display_path, text.bytes());
        return;
    }
    searchText(walk, worker, display_path, text.bytes());
}

}  // namespace prask::grep

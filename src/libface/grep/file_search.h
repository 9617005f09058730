// The per-file search of a searching walk: turns one file into the bytes the
// printers search and picks the printer. A file is opened and read (its
// first chunk decides binary files and, in the path-list modes, files whose
// start already holds a match), its bytes are replaced by the read options'
// preprocessor or decoder and transcoded, or a byte-order mark is dropped,
// and the result goes to the JSON Lines printer or the grep-style printer.
// Every outcome is printed output, a diagnostic line, a counter or a flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/wall_clock.h"
#include "libface/grep/json/json_lines.h"
#include "libface/grep/print/output_sink.h"
#include "libface/grep/read/read_options.h"
#include "libface/grep/read/read_strategy.h"
#include "libface/grep/search/buffer_probes.h"
#include "libface/grep/search/standard_search.h"
#include "search/search_scratch.h"
#include "store/state/shard_view.h"

namespace prask::grep {

// What every worker of a walk reads; unchanged while they run.
struct FileSearch {
    StandardSearch search;  // settings, matcher and the grep-style printer's flags
    ProbeSetup probe;       // the first-chunk probe of the path-list modes
    const ReadOptions* read_options = nullptr;  // none: files are read plainly
    // Fresh stored copies of files, searched instead of reading the files.
    const store::ShardView* stored_content = nullptr;
    OutputSink* sink = nullptr;
    // Each file's output is queued on its worker's deferred list for the
    // walk's owner to print in order, instead of going to the sink in the
    // worker's batches.
    bool ordered_output = false;
    std::atomic<uint8_t>* walk_error = nullptr;  // set when a file cannot be opened
};

// One worker's own state, reused from file to file.
class FileSearchWorker {
public:
    // Ends the process through failOutOfMemory when the search scratch
    // cannot be made: without one no file could be searched.
    explicit FileSearchWorker(const FileSearch& walk);

    ReadBuffer buffer;
    SearchScratch scratch;
    ProbeScratch probe_scratch;
    JsonWorker json;  // the JSON Lines printer's scratch and totals
    SearchCounters counters;  // kept with stats on; an empty file counts as searched
    std::vector<DeferredOutput> deferred;
    // The walked path of the file being searched, which orders its deferred
    // output; empty when the file was named to searchFileAtPath alone (its
    // display path orders it).
    std::string walked_path;
    // Files' output not yet handed to the sink when the walk is unordered.
    std::vector<DeferredOutput> batch;
    size_t batch_bytes = 0;
};

// Hands the worker's batch to the sink; the walk's owner calls it once the
// worker has searched its last file (the batch is also handed over whenever
// it grows past a size).
void flushWorkerOutput(const FileSearch& walk, FileSearchWorker& worker);

// Searches the file `open_path` (relative to `dirfd`), printed as
// `display_path`; `command_path` is what external programs are given and
// what a compressed ending is looked for in. A file that cannot be opened
// gets one diagnostic line and sets the walk error.
void searchFileAtPath(const FileSearch& walk, FileSearchWorker& worker, int dirfd, std::string_view open_path,
                      std::string_view display_path, std::string_view command_path);

// Searches a file the walk listed as `listed_path`: its stored copy when the
// walk has stored content holding a fresh copy of that path for `stamp` (the
// file's stamp when listed), else the file itself as searchFileAtPath does.
void searchListedFile(const FileSearch& walk, FileSearchWorker& worker, int dirfd, std::string_view open_path,
                      std::string_view listed_path, std::string_view display_path, std::string_view command_path,
                      const std::optional<FileStamp>& stamp);

// Searches bytes already in memory (a stored copy of the file).
void searchBuffer(const FileSearch& walk, FileSearchWorker& worker, std::string_view display_path,
                  std::string_view bytes);

}  // namespace prask::grep

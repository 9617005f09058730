// Where a searching walk's printed files go: each finished file's output
// reaches standard output in one piece under one lock, so the outputs of
// workers never interleave, and under the process-wide OutputBudget; or, when
// the walk prints in order, it is queued for the walk's owner.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace prask::grep {

enum class OutputKind : uint8_t {
    File = 0,             // a file's output, preceded by the between-files texts
    NoFile = 1,           // bytes that count as no file
    FileNoSeparator = 2,  // a file's output without the between-files texts
    FileNoExempt = 3,     // a file's output whose exempt count is not recorded
};

// One walk's sink, shared by its workers.
struct OutputSink {
    std::atomic<uint8_t>* stop = nullptr;  // the walk's stop flag; a failed write sets it
    std::function<void()> wake_walk;       // wakes whatever waits on the walk; may be empty
    std::string_view file_separator = "--";
    std::string_view file_separator_end = "\n";
    bool file_separator_present = true;
    bool blank_line_between = false;  // "\n" before each file's output but the first
    bool separator_between = false;   // the separator texts before each non-empty file output but the first
    // Counters, read by the walk's owner once the workers are done.
    uint64_t files = 0;
    uint64_t files_passed_over = 0;  // files that the files-without-match mode passed over
    uint64_t bytes_printed = 0;
    uint64_t exempt_total = 0;  // colour and hyperlink bytes so far
    bool first = true;          // no file has been handed over with the between-files texts yet
    std::mutex lock;
};

// A file's output queued for the walk's owner when the walk prints in order.
struct DeferredOutput {
    std::string path;  // the walked path, which orders the items (not the printed one)
    std::string output;
    uint64_t exempt = 0;
    OutputKind kind = OutputKind::File;
};

// Writes one item under the sink's lock. Every piece goes through the budget:
// nothing once the visible bytes written reach the cap, and a piece that
// crosses it is cut after the line that crosses it. A piece refused or cut by
// the budget, or a failed write (a closed pipe), drops the rest of the item
// and stops the walk, quietly.
void writeFileOutput(OutputSink& sink, OutputKind kind, std::string_view bytes, uint64_t exempt);

// Writes a worker's batch of items, in order, as writeFileOutput writes each,
// under one hold of the sink's lock.
void writeFileOutputs(OutputSink& sink, std::span<const DeferredOutput> items);

// Queues the item on `deferred` when the walk prints in order, else writes it.
void emitFileOutput(bool ordered_output, std::vector<DeferredOutput>& deferred, OutputSink& sink,
                    OutputKind kind, std::string_view path, std::string_view bytes, uint64_t exempt);

// Counts a file that the files-without-match mode passed over.
void countSkippedFile(OutputSink& sink);

}  // namespace prask::grep

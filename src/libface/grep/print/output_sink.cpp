/*
 * Takes finished file outputs to standard output within the byte budget. emitFileOutput either
 * queues an item or writes it at once; a written item passes, under the sink's lock, from
 * writeItem, which puts the between-files texts first, to writeBudgeted, which may cut it. A piece
 * that is not written whole sets the walk's stop flag, if there is one, and items that come later
 * see the flag and are dropped.
 */
#include "libface/grep/print/output_sink.h"

#include "front/stdout_layer.h"

namespace prask::grep {
namespace {

enum class PieceWrite : uint8_t { Whole, Stopped };

// One piece under the budget. Exempt bytes (colour, hyperlinks) do not count;
// the cut is found on raw bytes, so a coloured piece may be cut a line early
// but never past the line that crosses the cap.
PieceWrite writeBudgeted(std::string_view bytes) {
    uint64_t cap = outputBudget.cap.load();
    if (cap == 0) return writeStdout(bytes) ? PieceWrite::Whole : PieceWrite::Stopped;
    uint64_t written = outputBudget.written.load();
    uint64_t exempt = outputBudget.exempt.load();
    uint64_t used = exempt > written ? 0 : written - exempt;
    if (used >= cap) {
        outputBudget.truncated.store(1);
        return PieceWrite::Stopped;
    }
    uint64_t room = cap - used;
    std::string_view kept = bytes;
    if (bytes.size() > room) {
        // The search starts at the last byte that fits; room is at least 1 here, so room - 1
        // cannot wrap. With cap 10 and 4 used, room is 6, and a newline at index 7 keeps 8 bytes.
        // With no newline from there on, the piece is written whole.
        size_t cut = bytes.find('\n', static_cast<size_t>(room - 1));
        if (cut != std::string_view::npos) kept = bytes.substr(0, cut + 1);
    }
    if (!writeStdout(kept)) return PieceWrite::Stopped;
    outputBudget.written.fetch_add(kept.size());
    if (kept.size() < bytes.size()) {
        outputBudget.truncated.store(1);
        return PieceWrite::Stopped;
    }
    return PieceWrite::Whole;
}

void stopWalk(OutputSink& sink) {
    if (sink.stop == nullptr) return;
    // exchange returns the old value, so the walk is woken once, by whoever sets the flag first.
    if (sink.stop->exchange(1) == 0 && sink.wake_walk) sink.wake_walk();
}

// Kinds 0 to 3 after the lock is held; false when the walk must stop.
bool writeItem(OutputSink& sink, OutputKind kind, std::string_view bytes, uint64_t exempt) {
    if (kind == OutputKind::File) {
        bool was_first = sink.first;
        sink.first = false;
        bool blank = sink.blank_line_between && !was_first;
        bool separator = sink.separator_between && !bytes.empty() && !was_first && sink.file_separator_present;
        if (blank || separator) {
            // A failure here still counts the file, as the whole item would have.
            auto failed = [&] {
                ++sink.files;
                return false;
            };
            if (blank && writeBudgeted("\n") != PieceWrite::Whole) return failed();
            if (separator && (writeBudgeted(sink.file_separator) != PieceWrite::Whole ||
                              writeBudgeted(sink.file_separator_end) != PieceWrite::Whole))
                return failed();
        }
    }
    // Counted before the write, so a file that is cut or refused counts too.
    if (kind != OutputKind::NoFile) ++sink.files;
    PieceWrite result = writeBudgeted(bytes);
    if (result != PieceWrite::Whole) return false;
    sink.bytes_printed += bytes.size();
    if (kind != OutputKind::FileNoExempt && exempt != 0) {
        sink.exempt_total += exempt;
        outputBudget.exempt.store(sink.exempt_total);
    }
    return true;
}

}  // namespace

void writeFileOutput(OutputSink& sink, OutputKind kind, std::string_view bytes, uint64_t exempt) {
    std::lock_guard guard(sink.lock);
    // Checked under the lock, so a worker that waited while another stopped the walk writes
    // nothing.
    if (sink.stop != nullptr && sink.stop->load() != 0) return;
    if (!writeItem(sink, kind, bytes, exempt)) stopWalk(sink);
}

void writeFileOutputs(OutputSink& sink, std::span<const DeferredOutput> items) {
    std::lock_guard guard(sink.lock);
    for (const DeferredOutput& item : items) {
        if (sink.stop != nullptr && sink.stop->load() != 0) return;
        if (!writeItem(sink, item.kind, item.output, item.exempt)) {
            stopWalk(sink);
            return;
        }
    }
}

void emitFileOutput(bool ordered_output, std::vector<DeferredOutput>& deferred, OutputSink& sink,
                    OutputKind kind, std::string_view path, std::string_view bytes, uint64_t exempt) {
    if (ordered_output) {
        // Copies both views, so the caller may reuse its buffers; the queue is not locked here.
        deferred.push_back(DeferredOutput{std::string(path), std::string(bytes), exempt, kind});
        return;
    }
    writeFileOutput(sink, kind, bytes, exempt);
}

void countSkippedFile(OutputSink& sink) {
    std::lock_guard guard(sink.lock);
    ++sink.files_passed_over;
}

}  // namespace prask::grep

/*
 * Turns cross-parsed phrases into output rows in two phases. The first walks the phrases in text
 * order, settles which shelf file each stands for and cuts those that cross files, so one phrase
 * can become several rows. The second hands runs of these placed phrases to parallel tasks, each
 * writing only the outcome slots of its own run. Joining the slots by index afterwards gives the
 * text order, whichever task ended first, and stops at the first slot that holds an error.
 */
#include "provenance/phrase_rows.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "provenance/live_file.h"
#include "provenance/phrase_attribution.h"
#include "provenance/provenance_output.h"
#include "system/parallel_tasks.h"

namespace prask {
namespace {

// Neighbouring phrases verified by one task: a run of them mostly comes from
// one file, which the task then reads once.
constexpr size_t kPhrasesPerTask = 32;

// The result slot of one placed phrase, written by a single task and read once the tasks are done.
// The defaults already describe a skipped phrase, so skipping one needs no write.
struct PhraseOutcome {
    enum class Kind : uint8_t { Skipped, Located, Drifted } kind = Kind::Skipped;
    std::string row;
    Error error = Error::None;
};

// One phrase of the rows: a phrase of the cross-parse, or a piece of one cut
// at the seams of the shelf's files.
struct RowPhrase {
    enum class Source : uint8_t {
        Skipped,   // too short, or occurring nowhere
        Unplaced,  // attributed, but without a file to look in
        File,
    };
    ProvenancePhrase phrase;
    Source source = Source::Skipped;
    // An index into the shelf's paths, meaningful only when `source` is File.
    size_t file = 0;
};

bool isAttributed(const ProvenancePhrase& phrase, const PhraseRowsRequest& request) {
    return phrase.length >= request.min_phrase && phrase.occurrences > 0;
}

// The phrases of the rows in text order: every phrase attributed to a file,
// or cut at the seams of its first occurrence into pieces that each stand for
// themselves. Counts the phrases that ran past the locate bound. Throws
// std::bad_alloc.
Result<std::vector<RowPhrase>> placePhrases(const CodexShelf& shelf, std::span<const ProvenancePhrase> phrases,
                                           const PhraseRowsRequest& request, size_t workers, uint64_t& past_bound) {
    // Indices into `phrases`, ascending, so the loop below can pair them with their attributions
    // by moving one cursor.
    std::vector<size_t> attributed;
    for (size_t i = 0; i < phrases.size(); ++i) {
        if (isAttributed(phrases[i], request)) attributed.push_back(i);
    }
    std::vector<Result<Attribution>> attributions;
    if (shelf.index.marks && !attributed.empty()) {
        // Each phrase gets an equal share: a budget of 1000 steps over 3 phrases allows 333 each.
        // The emptiness test above also keeps this from dividing by zero.
        const uint64_t allowance = request.locate_step_budget / attributed.size();
        attributions = attributePhrases(shelf, phrases, attributed, workers, allowance);
    }

    std::vector<RowPhrase> placed;
    placed.reserve(phrases.size());
    size_t next = 0;  // into `attributed`
    for (size_t i = 0; i < phrases.size(); ++i) {
        const ProvenancePhrase& phrase = phrases[i];
        // The end test must come first: once the last attributed phrase is passed,
        // attributed[next] would read beyond the vector.
        if (next == attributed.size() || attributed[next] != i) {
            placed.push_back({.phrase = phrase});
            continue;
        }
        // Without marks nothing was attributed and `attributions` is empty, so this case must be
        // settled before it is indexed below.
        if (!shelf.index.marks) {
            ++next;
            placed.push_back({.phrase = phrase, .source = RowPhrase::Source::Unplaced});
            continue;
        }
        const Result<Attribution>& attribution = attributions[next++];
        if (!attribution) return fail(attribution.error());
        switch (attribution->kind) {
            case Attribution::Kind::InFile:
                placed.push_back({.phrase = phrase, .source = RowPhrase::Source::File, .file = attribution->file});
                break;
            case Attribution::Kind::PastBound:
                // Such a phrase becomes a drifted row as well; this count only tells how many
                // drifted for this reason.
                ++past_bound;
                placed.push_back({.phrase = phrase, .source = RowPhrase::Source::Unplaced});
                break;
            case Attribution::Kind::Straddles:
                for (const PhrasePiece& piece : cutAtSeams(shelf, phrase, attribution->position)) {
                    // A piece starts as Skipped with its own bounds and stays so when too short.
                    // With min_phrase 12, a 30-byte phrase cut into 20 and 10 bytes gives one row
                    // to look up and one skipped piece.
                    RowPhrase row{.phrase = {.start = piece.start, .length = piece.length}};
                    if (piece.length >= request.min_phrase) {
                        // The piece occurs at least where it was cut from.
                        const RowInterval rows = rowsOf(shelf.index, request.text.substr(piece.start, piece.length));
                        if (rows.empty()) return fail(Error::Corrupt);
                        // Counted afresh for the piece: a shorter text can occur in more places
                        // than the whole phrase did.
                        row.phrase.occurrences = rows.size();
                        row.phrase.first_row = rows.lo;
                        row.source = RowPhrase::Source::File;
                        row.file = piece.file;
                    }
                    placed.push_back(row);
                }
                break;
        }
    }
    return placed;
}

// Fills the slot of one placed phrase. A shortage leaves the row empty and sets the error, while a
// phrase that is merely not found still gets its row, as drifted.
void buildRow(const CodexShelf& shelf, const RowPhrase& placed, const PhraseRowsRequest& request, LiveFiles& live,
              PhraseOutcome& outcome) {
    const ProvenancePhrase& phrase = placed.phrase;
    const std::string_view text = request.text.substr(phrase.start, phrase.length);
    switch (placed.source) {
        case RowPhrase::Source::Skipped: return;
        case RowPhrase::Source::Unplaced:
            outcome.kind = PhraseOutcome::Kind::Drifted;
            writeProvenanceRow(outcome.row, request.json, text, std::nullopt, PhraseCheck{}, phrase.occurrences);
            return;
        case RowPhrase::Source::File: break;
    }
    const std::string source = resolveShelfPath(shelf.paths[placed.file], request.root_prefix);
    const PhraseCheck check = live.check(placed.file, source, text, request.context);
    if (check.shortage != Error::None) {
        outcome.error = check.shortage;
        return;
    }
    outcome.kind = check.verified ? PhraseOutcome::Kind::Located : PhraseOutcome::Kind::Drifted;
    // The context lines are copied into the row here, before this worker's next check can put
    // another file into the buffer.
    writeProvenanceRow(outcome.row, request.json, text, source, check, phrase.occurrences);
}

}  // namespace

std::string resolveShelfPath(std::string_view stored, std::string_view root_prefix) {
    if (stored.empty() || stored.starts_with('/')) return std::string(stored);
    // Joined without adding a separator, so a prefix must bring its own slash: "../" and "src/a.c"
    // give "../src/a.c", and an empty prefix leaves the path alone.
    std::string path(root_prefix);
    path += stored;
    return path;
}

PhraseRows buildPhraseRows(const CodexShelf& shelf, std::span<const ProvenancePhrase> phrases,
                           const PhraseRowsRequest& request, size_t workers) {
    PhraseRows result;
    std::vector<RowPhrase> placed;
    std::vector<PhraseOutcome> outcomes;
    try {
        Result<std::vector<RowPhrase>> placing = placePhrases(shelf, phrases, request, workers, result.past_bound);
        if (!placing) {
            result.error = placing.error();
            return result;
        }
        placed = std::move(*placing);
        // Sized before any task starts, so the slots never move while the workers write to them.
        outcomes.resize(placed.size());
    } catch (const std::bad_alloc&) {
        result.error = Error::OutOfMemory;
        return result;
    }

    // Rounded up: 70 phrases make 3 tasks, of 32, 32 and 6, and no phrases make none.
    const size_t tasks = (placed.size() + kPhrasesPerTask - 1) / kPhrasesPerTask;
    // More workers than tasks would only hold idle buffers; the lower bound keeps one worker even
    // when there are no tasks.
    workers = std::max<size_t>(1, std::min(workers, tasks));
    // One per worker: its file buffer is reused from file to file.
    std::vector<LiveFiles> live_files;
    try {
        live_files.resize(workers);
    } catch (const std::bad_alloc&) {
        result.error = Error::OutOfMemory;
        return result;
    }
    runParallelTasks(tasks, workers, [&](size_t task, size_t worker) {
        LiveFiles& live = live_files[worker];
        const size_t end = std::min(placed.size(), (task + 1) * kPhrasesPerTask);
        for (size_t i = task * kPhrasesPerTask; i < end; ++i) {
            // Caught for each phrase, so the shortage is recorded at its place in text order and
            // the other tasks carry on.
            try {
                buildRow(shelf, placed[i], request, live, outcomes[i]);
            } catch (const std::bad_alloc&) {
                outcomes[i].error = Error::OutOfMemory;
            }
            // Later phrases of the task would not be written anyway.
            if (outcomes[i].error != Error::None) return;
        }
    });

    try {
        size_t total = 0;
        for (const PhraseOutcome& outcome : outcomes) total += outcome.row.size();
        result.rows.reserve(total);
        for (PhraseOutcome& outcome : outcomes) {
            // Slots a task left untouched after its error still look Skipped, but they lie behind
            // the failing slot, so this return comes before they could be counted.
            if (outcome.error != Error::None) {
                result.error = outcome.error;
                return result;
            }
            switch (outcome.kind) {
                case PhraseOutcome::Kind::Skipped: ++result.skipped; break;
                case PhraseOutcome::Kind::Located: ++result.located; break;
                case PhraseOutcome::Kind::Drifted: ++result.drifted; break;
            }
            result.rows += outcome.row;
            // The swap releases the row's memory at once, which clear() need not do, so the rows
            // are not all held twice until the end.
            std::string().swap(outcome.row);
        }
    } catch (const std::bad_alloc&) {
        result.error = Error::OutOfMemory;
    }
    return result;
}

}  // namespace prask

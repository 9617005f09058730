#include "provenance/phrase_rows.h"

#include <algorithm>
#include <new>
#include <optional>
#include <vector>

#include "provenance/live_file.h"
#include "provenance/parallel_tasks.h"
#include "provenance/provenance_output.h"

namespace prask {
namespace {

// Neighbouring phrases verified by one task: a run of them mostly comes from
// one file, which the task then reads once.
constexpr size_t kPhrasesPerTask = 32;

struct PhraseOutcome {
    enum class Kind : uint8_t { Skipped, Located, Drifted } kind = Kind::Skipped;
    std::string row;
    Error error = Error::None;
};

bool isAttributed(const ProvenancePhrase& phrase, const PhraseRowsRequest& request) {
    return phrase.length >= request.min_phrase && phrase.occurrences > 0;
}

// `attribution` is the phrase's shelf file, made when the index has marks.
void buildRow(const CodexShelf& shelf, const ProvenancePhrase& phrase, const PhraseRowsRequest& request,
              const Result<std::optional<size_t>>* attribution, LiveFiles& live, PhraseOutcome& outcome) {
    if (!isAttributed(phrase, request)) return;
    const std::string_view text = request.text.substr(phrase.start, phrase.length);
    if (!shelf.index.marks) {
        outcome.kind = PhraseOutcome::Kind::Drifted;
        writeProvenanceRow(outcome.row, request.json, text, std::nullopt, PhraseCheck{}, phrase.occurrences);
        return;
    }
    const Result<std::optional<size_t>>& file = *attribution;
    if (!file) {
        outcome.error = file.error();
        return;
    }
    if (!*file) return;  // no occurrence lies inside one file
    const std::string source = resolveShelfPath(shelf.paths[**file], request.root_prefix);
    const LineIndexedFile* live_file = live.open(**file, source);
    const PhraseCheck check = live_file ? live_file->check(text, request.context) : PhraseCheck{};
    outcome.kind = check.verified ? PhraseOutcome::Kind::Located : PhraseOutcome::Kind::Drifted;
    writeProvenanceRow(outcome.row, request.json, text, source, check, phrase.occurrences);
}

}  // namespace

std::string resolveShelfPath(std::string_view stored, std::string_view root_prefix) {
    if (stored.empty() || stored.starts_with('/')) return std::string(stored);
    std::string path(root_prefix);
    path += stored;
    return path;
}

PhraseRows buildPhraseRows(const CodexShelf& shelf, std::span<const ProvenancePhrase> phrases,
                           const PhraseRowsRequest& request, size_t workers) {
    PhraseRows result;
    std::vector<PhraseOutcome> outcomes;
    try {
        outcomes.resize(phrases.size());
    } catch (const std::bad_alloc&) {
        result.error = Error::OutOfMemory;
        return result;
    }
    // Every attribution first, all walks in flight together; then the files.
    std::vector<Result<std::optional<size_t>>> files;
    std::vector<const Result<std::optional<size_t>>*> file_of;
    try {
        std::vector<size_t> attributed;
        if (shelf.index.marks) {
            for (size_t i = 0; i < phrases.size(); ++i) {
                if (isAttributed(phrases[i], request)) attributed.push_back(i);
            }
        }
        files = attributePhrases(shelf, phrases, attributed, workers);
        file_of.assign(phrases.size(), nullptr);
        for (size_t j = 0; j < attributed.size(); ++j) file_of[attributed[j]] = &files[j];
    } catch (const std::bad_alloc&) {
        result.error = Error::OutOfMemory;
        return result;
    }

    const size_t tasks = (phrases.size() + kPhrasesPerTask - 1) / kPhrasesPerTask;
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
        const size_t end = std::min(phrases.size(), (task + 1) * kPhrasesPerTask);
        for (size_t i = task * kPhrasesPerTask; i < end; ++i) {
            try {
                buildRow(shelf, phrases[i], request, file_of[i], live, outcomes[i]);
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
            std::string().swap(outcome.row);
        }
    } catch (const std::bad_alloc&) {
        result.error = Error::OutOfMemory;
    }
    return result;
}

}  // namespace prask

// The corpus as the analysis's steps read it: bodies in memory, or a streamed
// corpus whose small bodies stayed from the load and whose others are read
// again. A body that is no longer what the load read marks the run `changed`.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory_resource>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corpus/streamed_corpus.h"

namespace prask {

struct AnalysisCorpus {
    AnalysisCorpus(std::span<const std::string_view> bodies, std::span<const std::string_view> paths)
        : bodies(bodies), paths(paths) {}
    explicit AnalysisCorpus(StreamedCorpus& streamed)
        : bodies(streamed.kept), paths(streamed.paths), streamed(&streamed), load_buffers(streamed.buffers) {}
    AnalysisCorpus(const AnalysisCorpus&) = delete;
    AnalysisCorpus& operator=(const AnalysisCorpus&) = delete;

    std::span<const std::string_view> bodies;  // streamed: the kept ones
    std::span<const std::string_view> paths;
    const StreamedCorpus* streamed = nullptr;
    std::span<std::pmr::string> load_buffers;  // the load's workers', reused by the workers of the same number
    std::atomic<bool> changed{false};          // a file read again was no longer the one loaded
};

// One worker's way to the bodies: those of the corpus in memory, or a
// streamed corpus's read again. A changed body comes back empty. Streamed, it
// reads into `buffer` when given one, else into a buffer of its own.
class BodyAccess {
public:
    explicit BodyAccess(AnalysisCorpus& corpus, std::pmr::string* buffer = nullptr)
        : bodies_(corpus.bodies), changed_(corpus.changed) {
        if (corpus.streamed != nullptr && buffer != nullptr) reader_.emplace(*corpus.streamed, *buffer);
        else if (corpus.streamed != nullptr) reader_.emplace(*corpus.streamed);
    }

    std::string_view body(uint32_t document) {
        if (!reader_) return bodies_[document];
        std::optional<std::string_view> body = reader_->body(document);
        if (body) return *body;
        changed_.store(true, std::memory_order_relaxed);
        return {};
    }

private:
    std::span<const std::string_view> bodies_;
    std::optional<StreamedReader> reader_;
    std::atomic<bool>& changed_;
};

}  // namespace prask

#include "impact/analysis/corpus_scan.h"

#include <algorithm>
#include <cstdint>
#include <new>

namespace prask {
namespace {

// Streamed, bodies up to this size stay from the load: the later passes read
// nearly every file again, and for a small one the system calls of that read
// cost more than the memory it holds.
constexpr size_t kKeptSmallBody = 1024;

}  // namespace

// Workers take documents in batches; each worker keeps one span-class buffer
// for all the documents it scans.
Result<ScannedFiles> scanDocuments(const DocumentScan& scan, const AnalysisCorpus& corpus, LazyPassPool& workers) {
    constexpr size_t kBatch = 64;
    const std::span<const std::string_view> bodies = corpus.bodies;
    ScannedFiles findings(bodies.size());
    std::atomic<size_t> next{0};
    std::atomic<bool> out_of_memory{false};
    auto scanBatches = [&](size_t) {
        std::pmr::vector<SpanClass> classes;
        for (size_t begin; (begin = next.fetch_add(kBatch, std::memory_order_relaxed)) < bodies.size();) {
            for (size_t document = begin; document < std::min(begin + kBatch, bodies.size()); ++document) {
                try {
                    findings[document] =
                        scan.scan(static_cast<uint32_t>(document), bodies[document], corpus.paths[document], classes);
                } catch (const std::bad_alloc&) {
                    out_of_memory.store(true, std::memory_order_relaxed);
                }
            }
        }
    };
    workers.spread(scanBatches, (bodies.size() + kBatch - 1) / kBatch);
    if (out_of_memory.load()) return fail(Error::OutOfMemory);
    return findings;
}

void StreamedScan::begin(size_t files, size_t workers) {
    findings_.resize(files);
    const size_t bytes = workers * kVisitSlice;
    visit_block_ = {static_cast<char*>(hugePageMemory()->allocate(bytes)), BlockRelease{bytes}};
    visit_classes_.reserve(workers);
    for (size_t i = 0; i < workers; ++i) {
        visit_classes_.push_back(std::make_unique<VisitClasses>(visit_block_.get() + i * kVisitSlice));
    }
}

bool StreamedScan::visit(size_t worker, size_t file, std::string_view path, std::string_view body) {
    try {
        std::unique_ptr<DocumentFindings> found =
            scan_.scan(static_cast<uint32_t>(file), body, path, visit_classes_[worker]->forBody(body.size()));
        const bool keep = body.size() <= kKeptSmallBody;
        if (found && !keep) found->keepTexts();
        findings_[file] = std::move(found);
        return keep;
    } catch (const std::bad_alloc&) {
        out_of_memory_.store(true, std::memory_order_relaxed);
        return false;
    }
}

void StreamedScan::kept(size_t file, std::string_view from, std::string_view body) {
    if (findings_[file]) findings_[file]->rebase(from, body);
}

Result<ScannedFiles> StreamedScan::take() {
    if (out_of_memory_.load()) return fail(Error::OutOfMemory);
    return std::move(findings_);
}

}  // namespace prask

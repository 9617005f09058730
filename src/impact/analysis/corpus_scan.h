// The scan of every document for the symbol: in memory, by workers taking
// the bodies in batches; streamed, by the load's workers as each file is read
// (the analysis is the load's BodyVisitor).
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/page_memory.h"
#include "corpus/document_reader.h"
#include "corpus/streamed_corpus.h"
#include "impact/analysis/analysis_corpus.h"
#include "impact/analysis/document_findings.h"
#include "impact/analysis/document_scan.h"
#include "system/lazy_pass_pool.h"

namespace prask {

// What the scan of each document found, by the number the scan knew it by
// (the load's visit, streamed; else its document index); none for a document
// without the symbol's bytes.
using ScannedFiles = std::vector<std::unique_ptr<DocumentFindings>>;

// The scan of the bodies in memory. The only error is OutOfMemory.
Result<ScannedFiles> scanDocuments(const DocumentScan& scan, const AnalysisCorpus& corpus, LazyPassPool& workers);

// The scan of a streamed corpus while it loads. Files are numbered as the
// load visits them: their rows name documents only once gathered. Small
// bodies stay; the rows of other files keep copies of their texts.
class StreamedScan : public BodyVisitor {
public:
    explicit StreamedScan(std::string_view symbol) : scan_(symbol) {}

    void begin(size_t files, size_t workers) override;
    bool visit(size_t worker, size_t file, std::string_view path, std::string_view body) override;
    void kept(size_t file, std::string_view from, std::string_view body) override;

    // What the visits found; OutOfMemory when one of them ran out.
    Result<ScannedFiles> take();

private:
    // Each loading worker classes the bytes of the files it scans in its own
    // slice of one block on huge pages: most of those files are far smaller
    // than a huge page, which a buffer of each worker's own would hold whole.
    // A larger file's classes go to a buffer of the worker's own, made at
    // its first such file.
    static constexpr size_t kVisitSlice = 512 * 1024;
    struct VisitClasses {
        std::pmr::monotonic_buffer_resource slice;  // holds `small` alone
        std::pmr::vector<SpanClass> small{&slice};
        std::pmr::vector<SpanClass> large{hugePageMemory()};

        explicit VisitClasses(char* at) : slice(at, kVisitSlice, std::pmr::null_memory_resource()) {
            small.reserve(kVisitSlice);
        }
        std::pmr::vector<SpanClass>& forBody(size_t size) {
            if (size <= kVisitSlice) return small;
            if (large.capacity() == 0) large.reserve(kMaxDocumentSize);
            return large;
        }
    };
    struct BlockRelease {
        size_t bytes;
        void operator()(char* block) const { hugePageMemory()->deallocate(block, bytes); }
    };

    DocumentScan scan_;
    ScannedFiles findings_;
    std::unique_ptr<char[], BlockRelease> visit_block_;         // the slices
    std::vector<std::unique_ptr<VisitClasses>> visit_classes_;  // one per loading worker
    std::atomic<bool> out_of_memory_{false};
};

}  // namespace prask

// The corpus load on the calling thread, root by root with the sequential
// walk: the fallback of the parallel load, and the load of
// ZODE_NO_PARALLEL_LOAD. Documents stay in walk order.
#include <new>

#include "common/error.h"
#include "corpus/corpus.h"
#include "corpus/document_reader.h"
#include "corpus/root_walk.h"
#include "front/diagnostics.h"

namespace prask {
namespace {

// "  skip ROOT: ErrorName", with no lens test: a root that cannot be opened
// is worth knowing about.
void reportSkippedRoot(std::string_view root, Error error) {
    emitDiagnostic({"  skip ", root, ": ", errorName(error), "\n"});
}

}  // namespace

Result<Corpus> loadCorpusSequential(IoLayer& io, std::span<const std::string_view> roots,
                                    std::pmr::memory_resource* memory) {
    try {
        auto arena = std::make_unique<Arena>(memory);
        std::pmr::vector<Document> documents(arena.get());
        uint64_t bodyBytes = 0;
        char probe[kBinaryProbeSize];
        for (std::string_view root : roots) {
            Result<RootWalk> walk = openRootWalk(io, *arena, root, roots);
            if (!walk) {
                reportSkippedRoot(root, walk.error());
                continue;
            }
            for (;;) {
                Result<std::optional<WalkFile>> file = nextWalkFile(*walk);
                if (!file) return fail(file.error());
                if (!*file) break;
                std::optional<std::string_view> body =
                    readDocumentBody((*file)->dir, (*file)->base_name.data(), *arena, probe);
                if (!body) continue;
                documents.push_back({(*file)->path, *body});
                bodyBytes += body->size();
            }
        }
        return makeCorpus(std::move(arena), documents, bodyBytes);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask

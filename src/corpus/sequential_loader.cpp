// The corpus load on the calling thread, root by root with the sequential
// walk: the fallback of the parallel load, and the load of
// ZODE_NO_PARALLEL_LOAD. Documents are sorted by path as the parallel load
// sorts them, so that both give one tree one corpus.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <new>
#include <set>
#include <utility>

#include "common/error.h"
#include "corpus/corpus.h"
#include "corpus/document_reader.h"
#include "corpus/root_walk.h"
#include "corpus/tree_file.h"

namespace prask {
namespace {

using FileIdentity = std::pair<dev_t, ino_t>;

// The body of a walked file. A file that could not be opened for want of
// descriptors is tried once more after the walk gave back its own; still
// short, the load ends with the error. Throws std::bad_alloc.
Result<std::optional<std::string_view>> readWalkedBody(RootWalk& walk, const WalkFile& file, Arena& arena,
                                                        char (&probe)[kBinaryProbeSize]) {
    std::optional<std::string_view> body = readDocumentBody(file.dir, file.base_name.data(), arena, probe);
    Error shortage = takeDescriptorShortage();
    if (shortage != Error::None && releaseWalkDescriptors(walk)) {
        body = readDocumentBody(file.dir, file.base_name.data(), arena, probe);
        shortage = takeDescriptorShortage();
    }
    if (shortage != Error::None) return fail(shortage);
    return body;
}

}  // namespace

Result<Corpus> loadCorpusSequential(IoLayer& io, std::span<const std::string_view> roots,
                                    std::pmr::memory_resource* memory) {
    try {
        auto arena = std::make_unique<Arena>(memory);
        std::pmr::vector<Document> documents(arena.get());
        uint64_t bodyBytes = 0;
        char probe[kBinaryProbeSize];
        // A file that an earlier root reached (roots may nest) is left to it.
        std::set<FileIdentity> earlier, current;
        const bool nested = roots.size() > 1;
        BuiltinSkips builtin_skips;
        UnreadEntries unread;
        takeUnreadableBody();  // one met before belongs to someone else
        for (std::string_view root : roots) {
            Result<RootWalk> walk = openRootWalk(io, *arena, root, roots);
            // A root that cannot be opened loads nothing, as in the parallel
            // load; the verb names it once before either load (reportUnreadRoots).
            if (!walk) {
                if (isDescriptorShortage(walk.error())) return fail(walk.error());
                continue;
            }
            for (;;) {
                Result<std::optional<WalkFile>> file = nextWalkFile(*walk);
                if (!file) return fail(file.error());
                if (!*file) break;
                const WalkFile& walked = **file;
                if (nested) {
                    struct stat status;
                    if (::fstatat(walked.dir, walked.base_name.data(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
                        const FileIdentity identity{status.st_dev, status.st_ino};
                        if (earlier.contains(identity)) continue;
                        current.insert(identity);
                    }
                }
                Result<std::optional<std::string_view>> body = readWalkedBody(*walk, walked, *arena, probe);
                if (!body) return fail(body.error());
                if (!*body) {
                    if (const Error error = takeUnreadableBody(); error != Error::None) unread.add(walked.path, error);
                    continue;
                }
                documents.push_back({walked.path, **body});
                bodyBytes += (*body)->size();
            }
            builtin_skips.merge(walk->builtinSkips());
            unread.merge(walk->unread());
            earlier.merge(current);
            current.clear();
        }
        std::sort(documents.begin(), documents.end(),
                  [](const Document& a, const Document& b) { return a.path < b.path; });
        Corpus corpus = makeCorpus(std::move(arena), documents, bodyBytes);
        corpus.builtin_skips = builtin_skips;
        corpus.unread = std::move(unread);
        return corpus;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask

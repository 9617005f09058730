/*
 * Builds the engine state in one go: walk the roots, load the files, then derive crest records and
 * postings from their contents. A path's id is its row in the loaded table, the same row that
 * indexes the crest records. A failed walk, load, postings build or generation read returns its
 * error, and the half-built state is freed.
 */
#include "store/engine_state.h"

#include <new>

#include "common/whole_file.h"
#include "store/crest/crest_profiles.h"
#include "store/kiln.h"
#include "store/rooted_open.h"
#include "store/shard_view.h"
#include "store/state_files.h"

namespace prask::store {
namespace {

// pair.gen is a short text; 128 bytes or more is not one.
constexpr size_t kPairGenLimit = 128;

// An empty view stands for both a tree verdict other than Matches and a missing path; the caller
// goes on with it rather than failing.
ShardView shardForTree() {
    if (treeVerdict() != TreeVerdict::Matches) return {};
    const char* path = stateFilePath(StateFile::ContentShard);
    return path != nullptr ? openShard(path) : ShardView{};
}

}  // namespace

Result<std::string> readPairGen() {
    const char* path = stateFilePath(StateFile::PairGen);
    if (path == nullptr) return std::string();
    Result<std::string> text = readWholeFile(path, kPairGenLimit, FileSource::Tree);
    // Only running out of memory counts as an error. Any other failed read gives an empty
    // generation, as a null path does.
    if (!text) return text.error() == Error::OutOfMemory ? fail(Error::OutOfMemory) : Result<std::string>();
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    return text;
}

std::expected<std::unique_ptr<EngineState>, Error> openStore(std::span<const std::string> roots) {
    return openStore(roots, StoreOptions{});
}

std::expected<std::unique_ptr<EngineState>, Error> openStore(std::span<const std::string> roots,
                                                             const StoreOptions& options) {
    try {
        auto state = std::make_unique<EngineState>();
        state->roots.assign(roots.begin(), roots.end());
        state->referenceTime = readWallClock();
        auto walk = walkStoreRoots(state->roots, &state->ignoredPaths);
        if (!walk) return fail(walk.error());
        auto files = loadFileTable(walk->files, shardForTree(), RootedOpener(state->roots), options.readers);
        if (!files) return fail(files.error());
        state->files = std::move(*files);
        // An empty result is not treated as an error here, unlike a failed postings build.
        state->crests = profileFiles(state->files.contents);
        auto postings = runKiln(state->files.contents, state->files.totalBytes);
        if (!postings) return fail(postings.error());
        state->postings = std::move(*postings);
        state->pathIds.reserve(state->files.size());
        for (uint32_t id = 0; id < state->files.size(); ++id) state->pathIds[state->files.paths[id]] = id;
        auto generation = readPairGen();
        if (!generation) return fail(generation.error());
        state->generation = std::move(*generation);
        return state;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask::store

/*
 * Builds a complete EngineState in memory. Both openStore forms resolve the working directory and
 * its place in the tree, then hand over to openStoreAt, which walks the roots, loads the walked
 * files, builds the postings from their contents, maps paths to ids and reads the generation. Each
 * stage uses what the one before stored in the state, and the first failure ends the build with
 * its error. rootsFromHere later relies on the recorded working directory to name the same roots
 * after the process has moved.
 */
#include "store/state/engine_state.h"

#include <limits.h>
#include <stdlib.h>

#include <new>

#include "common/path.h"
#include "common/whole_file.h"
#include "store/kiln/kiln.h"
#include "store/state/shard_view.h"
#include "store/state/state_files.h"
#include "store/walks/rooted_open.h"

namespace prask::store {
namespace {

// pair.gen is a short text; 128 bytes or more is not one.
constexpr size_t kPairGenLimit = 128;

Result<std::string> readPairGenAt(const char* path) {
    if (path == nullptr) return std::string();
    Result<std::string> text = readWholeFile(path, kPairGenLimit, FileSource::Tree);
    // Only running out of memory is passed on as an error; any other failed read counts as an
    // empty generation.
    if (!text) return text.error() == Error::OutOfMemory ? fail(Error::OutOfMemory) : Result<std::string>();
    while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
    return text;
}

std::string realWorkingDir() {
    char resolved[PATH_MAX];
    return ::realpath(".", resolved) != nullptr ? std::string(resolved) : std::string();
}

}  // namespace

Result<std::string> readPairGen() { return readPairGenAt(stateFilePath(StateFile::PairGen)); }

Result<std::string> readPairGen(const TreePlace& place) {
    // An empty path becomes null, which readPairGenAt answers with an empty generation without
    // reading anything.
    return readPairGenAt(place.pair_gen.empty() ? nullptr : place.pair_gen.c_str());
}

std::vector<std::string> rootsFromHere(const EngineState& state) {
    // With no recorded directory there is nothing to join to, so the roots go back as given. If
    // the present directory cannot be resolved, the comparison fails and the roots are joined.
    if (state.working_dir.empty() || realWorkingDir() == state.working_dir) return state.roots;
    if (state.roots.empty()) return {state.working_dir};
    std::vector<std::string> roots;
    roots.reserve(state.roots.size());
    for (const std::string& root : state.roots) {
        // Lexically joined, so "." is the folder itself and a leading ".."
        // climbs from it: the names below stay comparable with the new
        // working directory's real path.
        roots.push_back(root.starts_with('/') ? root : lexicalPath(state.working_dir + "/" + root));
    }
    return roots;
}

std::expected<std::unique_ptr<EngineState>, Error> openStore(std::span<const std::string> roots) {
    return openStore(roots, StoreOptions{});
}

std::expected<std::unique_ptr<EngineState>, Error> openStore(std::span<const std::string> roots,
                                                             const StoreOptions& options) {
    try {
        // The arguments are evaluated here, outside openStoreAt's own handler, so running out of
        // memory while building them needs this one.
        return openStoreAt(roots, realWorkingDir(), placeOfWorkingDirectory(), options);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

std::expected<std::unique_ptr<EngineState>, Error> openStoreAt(std::span<const std::string> roots,
                                                               const std::string& working_dir, const TreePlace& place,
                                                               const StoreOptions& options) {
    try {
        auto state = std::make_unique<EngineState>();
        state->roots.assign(roots.begin(), roots.end());
        state->working_dir = working_dir;
        state->place = place;
        state->reference_time = readWallClock();
        auto walk = walkStoreRoots(*state->io, state->roots, &state->ignored_paths);
        if (!walk) return fail(walk.error());
        const ShardView shard = place.tree_matches && !place.content_shard.empty()
                                    ? openShard(place.content_shard.c_str())
                                    : ShardView{};
        auto files = loadFileTable(walk->files, shard, RootedOpener(state->roots), options.readers,
                                   place.prefixView());
        if (!files) return fail(files.error());
        // The views in the table survive the move, because the arenas holding their bytes are
        // owned through pointers and stay where they are.
        state->files = std::move(*files);
        state->crests = std::move(state->files.crests);
        auto postings = runKiln(state->files.contents, state->files.totalBytes);
        if (!postings) return fail(postings.error());
        state->postings = std::move(*postings);
        state->pathIds.reserve(state->files.size());
        // Assignment overwrites, so a path listed as files 3 and 7 ends up mapped to 7.
        for (uint32_t id = 0; id < state->files.size(); ++id) state->pathIds[state->files.paths[id]] = id;
        auto generation = readPairGen(place);
        if (!generation) return fail(generation.error());
        state->generation = std::move(*generation);
        return state;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask::store

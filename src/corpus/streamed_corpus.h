// The corpus without its bodies in memory: a run that reads each file for a
// moment needs no fresh pages for the whole tree. The load reads every file
// once into a worker's reused buffer and shows it to a visitor, which may
// keep it; later passes read the other files again, each into its reader's
// reused buffer, and accept a file only when it is still the text the load
// read (the same length and hash). A file that changed in between makes its
// reader say so, and the caller falls back to a load that holds every body.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/arena.h"
#include "common/unique_fd.h"
#include "corpus/dir_reader.h"
#include "corpus/load_walk.h"
#include "corpus/unread_entries.h"

namespace prask {

class IoLayer;

// Sees the load's files; called by every worker side by side, each file once.
class BodyVisitor {
public:
    virtual ~BodyVisitor() = default;
    // Before the first visit: files are numbered 0 to `files` - 1 in path
    // order, text or not; workers 0 to `workers` - 1 visit them.
    virtual void begin(size_t files, size_t workers) = 0;
    // A text file's body, valid during the call only; true asks to keep it.
    virtual bool visit(size_t worker, size_t file, std::string_view path, std::string_view body) = 0;
    // The body of a file kept at `visit`, now where it stays.
    virtual void kept(size_t file, std::string_view from, std::string_view body) = 0;
};

// The text files in path order, as loadCorpus would list them.
struct StreamedCorpus {
    std::vector<std::unique_ptr<Arena>> arenas;  // the walk's lists, the lists below and the kept bodies
    std::vector<UniqueFd> root_fds;              // the listed directories are opened below them
    std::span<const ListedFile> files;           // of each document
    std::span<const uint32_t> visited_as;        // each document's number at BodyVisitor::visit
    std::span<const std::string_view> paths;
    std::span<const std::string_view> kept;  // empty: read again when asked for
    std::span<const uint64_t> lengths;       // of each body the load read
    std::span<const uint64_t> hashes;
    uint64_t body_bytes = 0;
    BuiltinSkips builtin_skips;  // the folders the walk passed by for their built-in names
    UnreadEntries unread;        // the folders and files it could not read
    // The load's read buffers, one per worker, with room for the largest
    // body: readers that reuse them fault in few fresh pages.
    std::vector<std::pmr::string> buffers;

    size_t size() const { return paths.size(); }
};

// One thread's reader of a streamed corpus's bodies.
class StreamedReader {
public:
    explicit StreamedReader(const StreamedCorpus& corpus) : corpus_(corpus), buffer_(own_buffer_) {}
    // Reads into `buffer`, which must outlive the reader and serve no other one meanwhile.
    StreamedReader(const StreamedCorpus& corpus, std::pmr::string& buffer) : corpus_(corpus), buffer_(buffer) {}
    StreamedReader(const StreamedReader&) = delete;
    StreamedReader& operator=(const StreamedReader&) = delete;

    // The kept body, or the file read again into this reader's buffer (valid
    // until the next call); none when it is no longer the text the load read.
    std::optional<std::string_view> body(uint32_t document);

private:
    const StreamedCorpus& corpus_;
    std::pmr::string own_buffer_;
    std::pmr::string& buffer_;
    WalkPaths paths_;
    DirOpener opener_;
    const ListedDir* dir_ = nullptr;
    int dir_fd_ = -1;  // of dir_, held by opener_
};

// The hash a streamed corpus keeps of each body.
uint64_t streamedBodyHash(std::string_view body);

// The parallel load (see loadCorpusParallel) with `visitor` shown every body
// instead of holding them all; none where loadCorpus would fall back, and
// when ZODE_NO_PARALLEL_LOAD asks for the sequential load.
std::optional<StreamedCorpus> streamCorpus(IoLayer& io, std::span<const std::string_view> roots,
                                           BodyVisitor& visitor);

}  // namespace prask

#include "store/state/file_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "common/page_memory.h"
#include "common/path.h"
#include "common/processor_count.h"
#include "common/utf16.h"
#include "common/wall_clock.h"
#include "store/state/content_scan.h"
#include "store/state/disk_read.h"
#include "store/state/path_index.h"
#include "store/state/shard_view.h"
#include "store/walks/rooted_open.h"
#include "system/parallel_tasks.h"

namespace prask::store {
namespace {

bool startsWithMark(std::string_view bytes) {
    return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF");
}

// The bytes a disk copy is searched as: UTF-16 (by its mark) transcoded to
// UTF-8, a UTF-8 mark dropped, anything else as read.
std::string_view searchedForm(std::string_view bytes, Arena& arena) {
    const bool little = bytes.starts_with("\xFF\xFE");
    if (little || bytes.starts_with("\xFE\xFF")) {
        std::string utf8 = transcodeUtf16(bytes.substr(2), little);
        return arena.copy(utf8);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return bytes;
}

// The stored copy of a walked file, read into `arena`, when the shard holds a
// fresh one that does not begin with a byte-order mark (marked files are
// handled from disk) and the shard is still the file it was when opened.
std::string_view storedCopy(const std::string& path, const std::optional<FileStamp>& stamp, const ShardView& shard,
                            std::optional<std::string_view> prefix, Arena& arena) {
    if (!shard.present || !stamp) return {};
    const std::optional<StoredCopy> stored = lookupStoredContent(shard, stripDotSlash(path), *stamp, prefix);
    if (!stored || stored->size == 0) return {};
    char* bytes = arena.allocateBytes(static_cast<size_t>(stored->size));
    if (!readStoredCopy(shard, *stored, bytes)) return {};
    const std::string_view copy(bytes, static_cast<size_t>(stored->size));
    return startsWithMark(copy) ? std::string_view() : copy;
}

// Fills slot `i` of the table's lists with the walked file at `path`; empty
// contents leave it out of the table. The bytes are scanned and profiled
// right after the read, so that most files are still in cache.
void loadFile(const std::string& path, const ShardView& shard, const RootedOpener& opener,
              std::optional<std::string_view> prefix, Arena& arena, FileTable& table, size_t i) {
    // Stamped before the read: a change after it shows in the times.
    const std::optional<FileStamp> stamp = statFileStamp(path.c_str());
    std::string_view bytes = storedCopy(path, stamp, shard, prefix, arena);
    ContentSource source = ContentSource::Shard;
    if (bytes.empty()) {
        const std::optional<std::string_view> read = readFileBounded(opener, path, arena);
        if (!read) return;
        bytes = searchedForm(*read, arena);
        if (bytes.empty()) return;
        source = ContentSource::Disk;
    }
    const ContentScan scan = scanContent(bytes);
    table.contents[i] = bytes;
    table.firstNul[i] = scan.firstNul();
    table.lineCounts[i] = scan.lines();
    if (!table.crests.empty()) table.crests[i] = profileCrest(bytes);
    table.sources[i] = source;
    table.stamps[i] = stamp.value_or(FileStamp{});
}

// The crest list at `count` slots, or none when it cannot be allocated: the
// table does without it (the sieve then keeps every file). Taken before the
// other lists, which the table cannot do without.
void allocateCrests(FileTable& table, size_t count) {
    try {
        table.crests.resize(count);
    } catch (const std::bad_alloc&) {
        table.crests = {};
    }
}

// Every per-file list of the table at `count` slots; the crest list only when
// it is there.
void resizeLists(FileTable& table, size_t count) {
    table.contents.resize(count);
    table.paths.resize(count);
    table.firstNul.resize(count);
    table.lineCounts.resize(count);
    if (!table.crests.empty()) table.crests.resize(count);
    table.sources.resize(count);
    table.stamps.resize(count);
}

// Drops the slots of the files left out, keeping the walk's order, and adds
// the paths and totals.
void keepLoaded(FileTable& table, std::span<const std::string> walked) {
    Arena& pathArena = *table.file_arenas[0];
    size_t kept = 0;
    for (size_t i = 0; i < walked.size(); ++i) {
        if (table.contents[i].empty()) continue;
        table.contents[kept] = table.contents[i];
        table.firstNul[kept] = table.firstNul[i];
        table.lineCounts[kept] = table.lineCounts[i];
        if (!table.crests.empty()) table.crests[kept] = table.crests[i];
        table.sources[kept] = table.sources[i];
        table.stamps[kept] = table.stamps[i];
        table.paths[kept] = pathArena.copy(walked[i]);
        table.totalBytes += table.contents[kept].size();
        table.totalLines += table.lineCounts[kept];
        ++kept;
    }
    resizeLists(table, kept);
}

// Each reader's bytes in an arena of its own. It starts with a 64 KiB chunk
// from the heap and doubles, so that a handle over a small tree holds little
// more than its text. Once the files read so far say that the reader's share
// fills huge pages, its next chunk is one: from there chunks of whole huge
// pages up to 64 MiB (which also hold files up to 16 MiB), touched only as
// files fill them. A large tree thus pays small pages for one 64 KiB chunk
// per reader.
constexpr ArenaChunks kFileChunks{.first = 64 << 10, .max = 64 << 20};

// Files read, by all readers, before their mean size says anything.
constexpr uint64_t kSampleFiles = 8;

// The files read so far across readers, as an estimate of each reader's share.
class ShareEstimate {
public:
    ShareEstimate(size_t files, unsigned readers) : filesPerReader_(files / readers) {}

    void add(uint64_t bytes) {
        files_.fetch_add(1, std::memory_order_relaxed);
        bytes_.fetch_add(bytes, std::memory_order_relaxed);
    }

    // Whether a reader's share, at the mean size so far, fills two huge pages:
    // one more than the most a wrong guess leaves mostly empty.
    bool fillsHugePages() const {
        const uint64_t files = files_.load(std::memory_order_relaxed);
        return files >= kSampleFiles &&
               bytes_.load(std::memory_order_relaxed) / files * filesPerReader_ >= 2 * kHugePageBytes;
    }

private:
    uint64_t filesPerReader_;
    std::atomic<uint64_t> files_{0};
    std::atomic<uint64_t> bytes_{0};
};

constexpr size_t kReadBatch = 16;
constexpr size_t kFilesPerReader = 64;
constexpr unsigned kMaxReaders = 16;

unsigned defaultReaders(size_t files) {
    const size_t processors = processorCount();
    return static_cast<unsigned>(std::clamp<size_t>(std::min(processors, files / kFilesPerReader), 1, kMaxReaders));
}

}  // namespace

std::optional<uint64_t> findFirstNul(std::string_view bytes) {
    if (bytes.empty()) return std::nullopt;
    const void* found = std::memchr(bytes.data(), 0, bytes.size());
    if (found == nullptr) return std::nullopt;
    return static_cast<const char*>(found) - bytes.data();
}

Result<FileTable> loadFileTable(std::span<const std::string> walked, const ShardView& shard,
                                const RootedOpener& opener, unsigned readers, std::optional<std::string_view> prefix) {
    try {
        const size_t count = walked.size();
        if (readers == 0) readers = defaultReaders(count);
        readers = static_cast<unsigned>(std::clamp<size_t>(readers, 1, std::max<size_t>(count, 1)));
        FileTable table;
        for (unsigned i = 0; i < readers; ++i) {
            table.file_arenas.push_back(std::make_unique<Arena>(hugePageMemory(), kFileChunks));
        }

        // Each reader takes the next batch of files and fills their slots,
        // one per walked file, so that the table keeps the walk's order.
        // After a reader ran out of memory the others stop taking batches.
        allocateCrests(table, count);
        resizeLists(table, count);
        std::atomic<bool> outOfMemory{false};
        ShareEstimate share(count, readers);
        std::vector<uint8_t> onHugePages(readers, 0);
        const size_t batches = (count + kReadBatch - 1) / kReadBatch;
        runParallelTasks(batches, readers, [&](size_t batch, size_t reader) {
            if (outOfMemory.load(std::memory_order_relaxed)) return;
            Arena& arena = *table.file_arenas[reader];
            try {
                for (size_t i = batch * kReadBatch; i < std::min(count, (batch + 1) * kReadBatch); ++i) {
                    if (!onHugePages[reader] && share.fillsHugePages()) {
                        arena.raiseNextChunk(kHugePageBytes);
                        onHugePages[reader] = 1;
                    }
                    loadFile(walked[i], shard, opener, prefix, arena, table, i);
                    if (!onHugePages[reader] && !table.contents[i].empty()) share.add(table.contents[i].size());
                }
            } catch (const std::bad_alloc&) {
                outOfMemory.store(true, std::memory_order_relaxed);
            }
        });
        if (outOfMemory.load()) return fail(Error::OutOfMemory);
        keepLoaded(table, walked);
        // Nothing more goes into the arenas. Each one's last chunk is filled
        // in part, and a huge page filled in part holds 2 MiB: the pages past
        // the text go back.
        for (const auto& arena : table.file_arenas) {
            const std::span<char> unused = arena->unusedSpace();
            dropPages(unused.data(), unused.size());
        }
        return table;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask::store

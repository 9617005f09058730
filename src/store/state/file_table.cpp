#include "store/state/file_table.h"


#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>

#include "common/page_memory.h"
#include "common/path.h"
#include "common/processor_count.h"
#include "common/utf16.h"
#include "common/wall_clock.h"
#include "store/state/disk_read.h"
#include "store/state/path_index.h"
#include "store/state/shard_view.h"
#include "store/walks/rooted_open.h"
#include "system/parallel_tasks.h"

namespace prask::store {
namespace {

constexpr uint64_t kSearchableBlock = 65'536;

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

// One walked file's entry; empty bytes leave it out of the table.
struct LoadedFile {
    std::string_view bytes;
    std::optional<uint64_t> firstNul;
    uint32_t lines = 0;
    ContentSource source = ContentSource::Disk;
    FileStamp stamp;
};

LoadedFile loadFile(const std::string& path, const ShardView& shard, const RootedOpener& opener,
                    std::optional<std::string_view> prefix, Arena& arena) {
    LoadedFile file;
    // Stamped before the read: a change after it shows in the times.
    const std::optional<FileStamp> stamp = statFileStamp(path.c_str());
    file.stamp = stamp.value_or(FileStamp{});
    file.bytes = storedCopy(path, stamp, shard, prefix, arena);
    if (!file.bytes.empty()) {
        file.source = ContentSource::Shard;
    } else {
        std::optional<std::string_view> read = readFileBounded(opener, path, arena);
        if (!read) return {};
        file.bytes = searchedForm(*read, arena);
        if (file.bytes.empty()) return {};
    }
    file.firstNul = findFirstNul(file.bytes);
    file.lines = lineCount(file.bytes, file.firstNul);
    return file;
}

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

uint32_t lineCount(std::string_view bytes, std::optional<uint64_t> firstNul) {
    uint64_t end = firstNul ? *firstNul / kSearchableBlock * kSearchableBlock : bytes.size();
    if (end == 0) return 0;
    std::string_view prefix = bytes.substr(0, end);
    uint64_t lines = static_cast<uint64_t>(std::count(prefix.begin(), prefix.end(), '\n'));
    if (prefix.back() != '\n') ++lines;
    return static_cast<uint32_t>(std::min<uint64_t>(lines, std::numeric_limits<uint32_t>::max()));
}

Result<FileTable> loadFileTable(std::span<const std::string> walked, const ShardView& shard,
                                const RootedOpener& opener, unsigned readers, std::optional<std::string_view> prefix) {
    try {
        const size_t count = walked.size();
        if (readers == 0) readers = defaultReaders(count);
        readers = static_cast<unsigned>(std::clamp<size_t>(readers, 1, std::max<size_t>(count, 1)));
        FileTable table;
        for (unsigned i = 0; i < readers; ++i) table.file_arenas.push_back(std::make_unique<Arena>(pageMemory()));

        // Each reader takes the next batch of files and fills their slots, so
        // the table assembled from the slots keeps the walk's order. After a
        // reader ran out of memory the others stop taking batches.
        std::vector<LoadedFile> loaded(count);
        std::atomic<bool> outOfMemory{false};
        const size_t batches = (count + kReadBatch - 1) / kReadBatch;
        runParallelTasks(batches, readers, [&](size_t batch, size_t reader) {
            if (outOfMemory.load(std::memory_order_relaxed)) return;
            try {
                for (size_t i = batch * kReadBatch; i < std::min(count, (batch + 1) * kReadBatch); ++i) {
                    loaded[i] = loadFile(walked[i], shard, opener, prefix, *table.file_arenas[reader]);
                }
            } catch (const std::bad_alloc&) {
                outOfMemory.store(true, std::memory_order_relaxed);
            }
        });
        if (outOfMemory.load()) return fail(Error::OutOfMemory);

        Arena& pathArena = *table.file_arenas[0];
        for (size_t i = 0; i < count; ++i) {
            const LoadedFile& file = loaded[i];
            if (file.bytes.empty()) continue;
            table.contents.push_back(file.bytes);
            table.paths.push_back(pathArena.copy(walked[i]));
            table.firstNul.push_back(file.firstNul);
            table.lineCounts.push_back(file.lines);
            table.sources.push_back(file.source);
            table.stamps.push_back(file.stamp);
            table.totalBytes += file.bytes.size();
            table.totalLines += file.lines;
        }
        return table;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask::store

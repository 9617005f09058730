/*
 * Turns a list of walked paths into parallel columns of contents, paths and per-file facts. Each
 * file is stamped, then taken from the shard if that holds a fresh copy, else read from disk and
 * brought into the form it is searched in. Files that cannot be read or come out empty get no row,
 * so a row number is not a position in the walked list.
 */
#include "store/file_table.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "common/page_memory.h"
#include "common/path.h"
#include "common/utf16.h"
#include "common/wall_clock.h"
#include "store/disk_read.h"
#include "store/path_index.h"
#include "store/shard_view.h"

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
        // The transcoded string dies on return, so the view handed out has to be of the arena's
        // copy.
        return arena.copy(utf8);
    }
    if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
    return bytes;
}

// The stored copy of a walked file when the shard holds a fresh one that does
// not begin with a byte-order mark (marked files are handled from disk).
std::string_view storedCopy(const std::string& path, const std::optional<FileStamp>& stamp, const ShardView& shard) {
    // Without a stamp there is nothing to check the stored copy's freshness against.
    if (!shard.present || !stamp) return {};
    std::string_view stored = lookupStoredContent(shard, stripDotSlash(path), *stamp);
    if (stored.empty() || startsWithMark(stored)) return {};
    return stored;
}

}  // namespace

std::optional<uint64_t> findFirstNul(std::string_view bytes) {
    const void* found = std::memchr(bytes.data(), 0, bytes.size());
    if (found == nullptr) return std::nullopt;
    return static_cast<const char*>(found) - bytes.data();
}

uint32_t lineCount(std::string_view bytes, std::optional<uint64_t> firstNul) {
    // With a NUL, only the whole blocks before the one that holds it count: a NUL at offset 70,000
    // ends the count at 65,536, and one at 100 gives 0 lines.
    uint64_t end = firstNul ? *firstNul / kSearchableBlock * kSearchableBlock : bytes.size();
    if (end == 0) return 0;
    std::string_view prefix = bytes.substr(0, end);
    uint64_t lines = static_cast<uint64_t>(std::count(prefix.begin(), prefix.end(), '\n'));
    // A last line without a newline counts too, so "a\nb" has 2 lines.
    if (prefix.back() != '\n') ++lines;
    return static_cast<uint32_t>(std::min<uint64_t>(lines, std::numeric_limits<uint32_t>::max()));
}

Result<FileTable> loadFileTable(std::span<const std::string> walked, const ShardView& shard) {
    try {
        FileTable table;
        table.fileArena = std::make_unique<Arena>(pageMemory());
        Arena& arena = *table.fileArena;
        for (const std::string& path : walked) {
            // Stamped before the read: a change after it shows in the times.
            const std::optional<FileStamp> stamp = statFileStamp(path.c_str());
            std::string_view bytes = storedCopy(path, stamp, shard);
            // Must be decided here, while bytes is still empty for a file the shard did not
            // supply.
            const ContentSource source = bytes.empty() ? ContentSource::Disk : ContentSource::Shard;
            if (bytes.empty()) {
                std::optional<std::string_view> read = readFileBounded(path.c_str(), arena);
                if (!read) continue;
                bytes = searchedForm(*read, arena);
            }
            // Also drops a file that held nothing but a UTF-8 mark.
            if (bytes.empty()) continue;
            const std::optional<uint64_t> nul = findFirstNul(bytes);
            const uint32_t lines = lineCount(bytes, nul);
            // The columns share one index, so a row must be pushed to all of them or to none.
            table.contents.push_back(bytes);
            table.paths.push_back(arena.copy(path));
            table.firstNul.push_back(nul);
            table.lineCounts.push_back(lines);
            table.sources.push_back(source);
            table.stamps.push_back(stamp.value_or(FileStamp{}));
            table.totalBytes += bytes.size();
            table.totalLines += lines;
        }
        return table;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

}  // namespace prask::store

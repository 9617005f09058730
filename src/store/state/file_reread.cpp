/*
 * Turns one walked file into a FileRecord: open, stat the descriptor, read, strip or transcode the
 * byte-order mark, then profile the text. Each step that fails ends in a removed record, so
 * callers get a record for every outcome except running out of memory, which throws.
 */
#include "store/state/file_reread.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "common/unique_fd.h"
#include "common/utf16.h"
#include "store/state/file_table.h"

namespace prask::store {
namespace {

FileRecord removedRecord(Removal why, const FileStamp& stamp) {
    FileRecord record;
    record.removed = true;
    record.removal = why;
    record.stamp = stamp;
    return record;
}

// At most `size` bytes from the start of `fd`; nothing on a read error.
std::optional<std::string> readUpTo(int fd, uint64_t size) {
    std::string bytes(size, '\0');
    size_t got = 0;
    // A read may return fewer bytes than asked, so it repeats until the size is reached. A file
    // that shrank ends the loop early, and the resize cuts off the unused zero bytes; growth past
    // `size` is not read.
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

}  // namespace

std::string searchedText(std::string bytes) {
    if (bytes.size() < 2) return bytes;
    const bool little = bytes.starts_with("\xFF\xFE");
    if (little || bytes.starts_with("\xFE\xFF")) return transcodeUtf16(std::string_view(bytes).substr(2), little);
    if (bytes.size() > 2 && bytes.starts_with("\xEF\xBB\xBF")) bytes.erase(0, 3);
    return bytes;
}

FileRecord rereadFile(const RootedOpener& opener, std::string_view path, const FileStamp& walked) {
    const UniqueFd fd = opener.open(path);
    if (!fd) return removedRecord(Removal::Unreadable, walked);
    // Taken from the open descriptor and before the read, so the stamp belongs to the file
    // actually read.
    const std::optional<FileStamp> stamp = statOpenFileStamp(fd.get());
    if (!stamp) return removedRecord(Removal::Unreadable, walked);
    if (!stamp->regular) return removedRecord(Removal::Unreadable, *stamp);
    std::optional<std::string> bytes = readUpTo(fd.get(), stamp->size);
    if (!bytes) return removedRecord(Removal::Unreadable, *stamp);
    std::string text = searchedText(std::move(*bytes));
    if (text.empty()) return removedRecord(Removal::Empty, *stamp);
    FileRecord record;
    // The NUL offset and the profile must be taken before `text` is moved into the record.
    record.firstNul = findFirstNul(text);
    record.crest = profileCrest(text);
    record.content = std::move(text);
    record.stamp = *stamp;
    return record;
}

}  // namespace prask::store

// Where the codex shelf lives, how it is read from disk, and the two fatal
// shelf messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace prask {

// The shelf path: ZODE_DIR with its trailing slashes removed, or the state
// directory when ZODE_DIR is unset, empty or only slashes; then "/codex.shelf".
// Built once per process by the first caller (any thread) and kept.
std::string_view codexShelfPath();

// The same rule, uncached: `zode_dir` is the variable's value (nullptr: unset).
std::string shelfPathFor(const char* zode_dir, std::string_view state_dir);

// A shelf this large is refused before a byte is read: far past any corpus
// the loader can hold, and reading it would cost memory and time for nothing.
inline constexpr uint64_t kShelfSizeLimit = uint64_t{1} << 30;

// The bytes of a shelf file, in one block of huge-page memory. The loaded shelf
// reads its bitvectors and samples in place, so it keeps these bytes for its
// lifetime; a move leaves the bytes where they are.
class ShelfBytes {
public:
    ShelfBytes() = default;
    explicit ShelfBytes(std::string_view bytes);
    ShelfBytes(ShelfBytes&& other) noexcept;
    ShelfBytes& operator=(ShelfBytes&& other) noexcept;
    ShelfBytes(const ShelfBytes&) = delete;
    ShelfBytes& operator=(const ShelfBytes&) = delete;
    ~ShelfBytes();

    std::string_view view() const { return {block_, size_}; }

private:
    friend Result<ShelfBytes> readShelfFile(const char* path);
    void allocate(size_t capacity);
    void release();

    char* block_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

// Reads the whole file into memory, a large one in pieces on several threads
// (each also faulting in its own part of the block). It is read, not mapped: a shelf cut short
// on disk while a run uses it must not fault the run; a file that shrinks
// while it is read keeps the bytes read so far, which the signets then refuse.
// Only a regular file counts: the open does not block (a FIFO answers at
// once) and anything that is not a regular file is refused. A file of
// kShelfSizeLimit bytes or more is StreamTooLong, which reads as corrupt; a
// failed allocation is OutOfMemory; every other failure, whatever its cause,
// is FileNotFound.
Result<ShelfBytes> readShelfFile(const char* path);

// The build time in the header of a shelf file's bytes, before they are
// parsed; nothing when they do not begin like a shelf.
std::optional<int64_t> peekShelfBuildTime(std::string_view file);

}  // namespace prask

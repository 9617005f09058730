// Where the codex shelf lives, how it is read from disk, and the two fatal
// shelf messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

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

// The bytes of a shelf file: mapped read-only, or held in memory (tests,
// fuzzing). The loaded shelf reads its bitvectors and samples in place, so it
// keeps these bytes for its lifetime; a move leaves the bytes where they are.
class ShelfBytes {
public:
    ShelfBytes() = default;
    explicit ShelfBytes(std::string_view bytes) : owned_(bytes.begin(), bytes.end()) {}
    ShelfBytes(ShelfBytes&& other) noexcept;
    ShelfBytes& operator=(ShelfBytes&& other) noexcept;
    ShelfBytes(const ShelfBytes&) = delete;
    ShelfBytes& operator=(const ShelfBytes&) = delete;
    ~ShelfBytes();

    std::string_view view() const {
        return mapped_ != nullptr ? std::string_view(static_cast<const char*>(mapped_), mapped_size_)
                                  : std::string_view(owned_.data(), owned_.size());
    }

private:
    friend Result<ShelfBytes> readShelfFile(const char* path);
    void release();

    void* mapped_ = nullptr;
    size_t mapped_size_ = 0;
    std::vector<char> owned_;
};

// Maps the whole file read-only (a large shelf is read in place, never
// copied). Only a regular file counts: the open does not block (a FIFO
// answers at once) and anything that is not a regular file is refused. A file
// of kShelfSizeLimit bytes or more is StreamTooLong, which reads as corrupt;
// every other failure, whatever its cause, is FileNotFound.
//
// A shelf cut short in place while a run reads it would fault the run; a
// shelf is to be replaced by renaming a new file over it, as the probe does.
Result<ShelfBytes> readShelfFile(const char* path);

// Flushes standard output, writes "no codex shelf at PATH — ..." (for
// FileNotFound) or "corrupt codex shelf at PATH — ..." (any other code) to the
// diagnostics channel, and exits with status 2.
[[noreturn]] void failCodexShelf(Error error, std::string_view path);

}  // namespace prask

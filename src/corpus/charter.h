// The charter: a small per-tree file, ".divazuz.avur", that declares the
// corpus of a source tree (roots to read, directory names to skip, file types).
// It is found by ZODE_CHARTER or by searching upward from the working
// directory, parsed once, and kept for the whole process.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace prask {

inline constexpr std::string_view kCharterFileName = ".divazuz.avur";

// A charter of this many bytes or more is not read at all (Oversized).
inline constexpr size_t kCharterSizeLimit = 65536;
inline constexpr size_t kCharterListLimit = 1024;

struct Charter {
    std::string path;         // the path by which the file was read
    std::string base_prefix;  // "../" per level above the working directory
    std::vector<std::string> roots;  // each with base_prefix prepended
    std::vector<std::string> skip;
    std::vector<std::string> types;
};

struct CharterParseError {
    Error code = Error::None;
    uint64_t line = 0;  // 1-based line where the parser stopped
    std::string key;    // the last key read before the failure (up to 128 bytes)
};

// The run's charter, or nullptr: switched off (--no-config, ZODE_NO_CONFIG),
// absent, unreadable (a file ZODE_CHARTER names that cannot be read gets one
// note), or unparsable with its errors unheard (the library face). Loaded on
// the first call and cached. A parse error that the command-line front end
// asked to hear of is the error (its code): the charter is refused, and the
// verb that meets the refusal ends the run with reportRefusedCharter. Callers
// never run the first call on two threads at once: the roots settle on the
// calling thread before any walk, and the skip list calls it under its build
// lock.
Result<const Charter*> loadCharter();

// Whether loadCharter() returns an error. Loads the cache (writing nothing) on
// the first call; the same rule as loadCharter about first calls on two
// threads applies.
bool charterRefused();

// When the charter is refused, writes the messages of its parse error (where
// and why, a hint, the note on --no-config) and returns true: the caller then
// ends the run with status 2, as where the charter was first read.
bool reportRefusedCharter();

// The whole file, read relative to the working directory; only regular files
// count, and a file of kCharterSizeLimit bytes or more is Oversized.
Result<std::string> readCharterFile(const char* path);

std::expected<Charter, CharterParseError> parseCharter(std::string_view path, std::string_view base_prefix,
                                                       std::string_view text);

// The charter key ("roots", "skip", "types") a misspelt key most likely meant,
// or empty when none is close or two are equally close.
std::string_view suggestCharterKey(std::string_view typed);

// The message lines of a parse failure of the charter read from `path`:
// where and why, a hint when `key` is a near miss of a charter key, and the
// note on --no-config. A `line` of 0 leaves the line number out.
void reportCharterError(std::string_view path, Error code, uint64_t line, std::string_view key);

}  // namespace prask

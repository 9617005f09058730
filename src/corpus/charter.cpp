/*
 * Finds, parses and caches the charter of a run, and words the errors met on the way. Loading
 * takes the file the environment names or else searches upwards from the working directory, and
 * leaves a charter, an error with its line and key, or neither in one process-wide state that
 * later calls read. The parsing functions advance a shared cursor, so an error's line follows from
 * where the cursor stopped. Reporting prints the cached error and may suggest a key spelled much
 * like the unknown one.
 */
#include "corpus/charter.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "common/bytes.h"
#include "common/env.h"
#include "common/os_error.h"
#include "common/quoted_text.h"
#include "common/whole_file.h"
#include "system/diagnostics.h"
#include "system/run_state.h"

namespace prask {
namespace {

// Counts steps upwards: depth 0 is the working directory itself, so up to 41 places are tried.
constexpr int kSearchDepth = 40;
// Paths and keys kept for messages are cut to fixed buffers, so storing them needs no allocation.
constexpr size_t kMessagePathLimit = 152;
constexpr size_t kErrorKeyLimit = 128;

// The process-wide cache. Trivially destructible: the charter itself is
// allocated once and never freed, so exit() from any thread stays safe.
struct CharterState {
    // Becomes 1 after the fields below are final; the release store and acquire load make them
    // visible along with it.
    std::atomic<uint8_t> loaded{0};
    // Null while error is None means that no charter applies.
    const Charter* charter = nullptr;
    Error error = Error::None;
    char message_path[kMessagePathLimit] = {};
    size_t message_path_length = 0;
    // Counted from 1; 0 means there is no line to name, and the message leaves it out.
    uint64_t error_line = 0;
    char error_key[kErrorKeyLimit] = {};
    size_t error_key_length = 0;
};

constinit CharterState charterState;

// Keeps the first 152 bytes of a longer path. No terminating zero is added, so the stored length
// is what bounds it.
void setMessagePath(std::string_view path) {
    charterState.message_path_length = std::min(path.size(), kMessagePathLimit);
    std::memcpy(charterState.message_path, path.data(), charterState.message_path_length);
}

std::string_view messagePath() { return {charterState.message_path, charterState.message_path_length}; }

// Parses and caches; a parse failure is cached as no charter with its code.
void parseAndCache(std::string_view path, std::string_view prefix, std::string_view text) {
    std::expected<Charter, CharterParseError> parsed = parseCharter(path, prefix, text);
    if (parsed) {
        try {
            charterState.charter = new Charter(std::move(*parsed));
        } catch (const std::bad_alloc&) {
            charterState.error = Error::OutOfMemory;
        }
        return;
    }
    charterState.error = parsed.error().code;
    charterState.error_line = parsed.error().line;
    // The key is copied because the parse result that owns it ends with this function.
    charterState.error_key_length = std::min(parsed.error().key.size(), kErrorKeyLimit);
    std::memcpy(charterState.error_key, parsed.error().key.data(), charterState.error_key_length);
}

// Anything that opens counts; O_NONBLOCK keeps a FIFO from blocking the open.
bool opens(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Why a charter file could not be read: the system's words where it has
// some, else what the reader refused.
std::string_view unreadReason(Error error) {
    switch (error) {
        case Error::IsDir: return "Is a directory (os error 21)";
        case Error::Unsupported: return "not a regular file";
        case Error::Oversized: return "65536 bytes or more";
        default: return osErrorText(error);
    }
}

void loadIntoCache() {
    // A set variable replaces the search: when the file it names cannot be read, no other charter
    // is looked for.
    if (const char* named = std::getenv("ZODE_CHARTER")) {
        setMessagePath(named);
        Result<std::string> text = readCharterFile(named);
        if (text) {
            parseAndCache(named, "", *text);
        } else {
            // The file the user named is ignored: said once, then no charter.
            std::string shown;
            emitDiagnostic({"prask: note: ZODE_CHARTER names '", terminalSafeText(shown, named),
                            "': ", unreadReason(text.error()), "; the run has no charter\n"});
        }
        return;
    }
    // Kept relative, so that the charter's roots can be given the same prefix and still be reached
    // from the working directory.
    std::string prefix;
    // At the file system root ".." leads back to the root, so there the depth limit is what ends a
    // search that finds nothing.
    for (int depth = 0; depth <= kSearchDepth; ++depth) {
        // The charter is tried before ".git" is checked, so one that lies beside ".git" is still
        // found.
        std::string path = prefix + std::string(kCharterFileName);
        Result<std::string> text = readCharterFile(path.c_str());
        // A file that cannot be read counts as absent and the search goes on. One that reads but
        // does not parse ends the search, with its error cached.
        if (text) {
            setMessagePath(path);
            parseAndCache(path, prefix, *text);
            return;
        }
        // The search does not leave the repository that holds the working directory.
        if (opens(prefix + ".git")) return;
        prefix += "../";
    }
}

// --- the grammar ---

constexpr bool isSeparator(uint8_t b) { return b == '\t' || b == '\n' || b == '\r' || b == ' ' || b == ','; }
constexpr bool isKeyByte(uint8_t b) { return isAsciiAlpha(b) || isAsciiDigit(b) || b == '_' || b == '-'; }

// A position in text that it views without owning. Each parsing function starts at the current
// byte and leaves the cursor behind what it consumed or, on failure, close to the fault, where
// line() picks it up.
struct CharterCursor {
    std::string_view text;
    size_t at = 0;

    bool atEnd() const { return at >= text.size(); }
    // Callers check atEnd first.
    uint8_t peek() const { return byteAt(text, at); }

    // Separators, and '#' comments up to and including their line feed.
    void skipBlank() {
        while (!atEnd()) {
            uint8_t b = peek();
            if (isSeparator(b)) {
                ++at;
            } else if (b == '#') {
                size_t lf = text.find('\n', at);
                at = lf == std::string_view::npos ? text.size() : lf + 1;
            } else {
                return;
            }
        }
    }

    // The line of the byte the parser stopped at. At the end of the text that
    // is the line of its last byte: a final line feed ends its line and opens
    // none, so an error there never names a line past the end.
    uint64_t line() const {
        size_t stop = std::min(at, text.size());
        if (stop == text.size() && stop != 0) --stop;
        std::string_view before = text.substr(0, stop);
        return static_cast<uint64_t>(std::count(before.begin(), before.end(), '\n')) + 1;
    }
};

// Consumes a string from its opening to its closing quote and returns it unescaped.
Result<std::string> parseCharterString(CharterCursor& cursor) {
    if (cursor.atEnd() || cursor.peek() != '"') return fail(Error::ExpectedValue);
    ++cursor.at;
    std::string value;
    while (!cursor.atEnd()) {
        uint8_t b = cursor.peek();
        // A string cannot span lines. The cursor stays on the line feed, so a forgotten quote is
        // reported on its own line and does not swallow the entries after it.
        if (b == '\n') return fail(Error::UnterminatedString);
        if (b == '"') {
            ++cursor.at;
            if (value.empty()) return fail(Error::EmptyValue);
            return value;
        }
        if (b == '\\') {
            ++cursor.at;
            if (cursor.atEnd()) return fail(Error::UnterminatedString);
            b = cursor.peek();
            // From here b is the escaped byte, appended as it is: an escaped quote gets into the
            // value without meeting the end test above.
            if (b != '\\' && b != '"') return fail(Error::BadEscape);
        }
        value.push_back(static_cast<char>(b));
        ++cursor.at;
    }
    return fail(Error::UnterminatedString);
}

// The value after '=': one string, or a bracketed list of them.
Result<std::vector<std::string>> parseCharterValue(CharterCursor& cursor) {
    std::vector<std::string> list;
    if (cursor.atEnd() || cursor.peek() != '[') {
        Result<std::string> one = parseCharterString(cursor);
        if (!one) return fail(one.error());
        list.push_back(std::move(*one));
        return list;
    }
    ++cursor.at;
    for (;;) {
        // Commas are skipped like blanks, so they are optional between items and allowed after the
        // last one. A list with no items is valid too.
        cursor.skipBlank();
        if (cursor.atEnd()) return fail(Error::ExpectedValue);
        if (cursor.peek() == ']') {
            ++cursor.at;
            return list;
        }
        // Tested after the closing bracket, so a list of exactly kCharterListLimit items still
        // passes.
        if (list.size() == kCharterListLimit) return fail(Error::TooManyEntries);
        Result<std::string> item = parseCharterString(cursor);
        if (!item) return fail(item.error());
        list.push_back(std::move(*item));
    }
}

// The order matters: parseCharter uses a key's index here as the slot of its list, 0 for roots, 1
// for skip and 2 for types.
constexpr std::array<std::string_view, 3> kCharterKeys = {"roots", "skip", "types"};

// Edit distance where an insertion, a deletion, a replacement or a swap of two
// adjacent bytes costs 1; gives up (returns limit + 1) once a whole row of the
// table exceeds the limit, since no later row can come back under it.
size_t boundedEditDistance(std::string_view a, std::string_view b, size_t limit) {
    // Three rows of the table suffice: previous belongs to i - 1, and before to i - 2, which the
    // swap case needs.
    std::vector<size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) previous[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        size_t rowMin = current[0];
        for (size_t j = 1; j <= b.size(); ++j) {
            size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
            size_t best = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
            // Two crossed bytes cost one step from two rows back: "rotos" against "roots" gives 1,
            // where replacements alone would give 2.
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) best = std::min(best, before[j - 2] + 1);
            current[j] = best;
            rowMin = std::min(rowMin, best);
        }
        if (rowMin > limit) return limit + 1;
        // After both swaps previous holds the row just filled, and current gets the oldest row to
        // overwrite.
        std::swap(before, previous);
        std::swap(previous, current);
    }
    // This can exceed the limit by more than 1, so callers compare with the limit and not with
    // limit + 1.
    return previous[b.size()];
}

std::string_view charterErrorText(Error code) {
    switch (code) {
        case Error::UnknownKey: return "unknown key (the charter declares roots, skip, types)";
        case Error::DuplicateKey: return "the same key is declared twice";
        case Error::ExpectedEquals: return "expected `=` after a key";
        case Error::ExpectedValue: return "expected a string or a list of strings";
        case Error::UnterminatedString: return "unterminated string";
        case Error::BadEscape: return "unsupported escape (only \\\" and \\\\ are recognized)";
        case Error::TooManyEntries: return "too many entries";
        case Error::EmptyValue: return "empty string (a corpus fact cannot be blank)";
        case Error::OutOfMemory: return "out of memory reading it";
        default: return "unreadable";
    }
}

}  // namespace

// Gives the size failure a code of its own, for which unreadReason has a wording.
Result<std::string> readCharterFile(const char* path) {
    Result<std::string> text = readWholeFile(path, kCharterSizeLimit, FileSource::Tree);
    if (!text && text.error() == Error::StreamTooLong) return fail(Error::Oversized);
    return text;
}

// Reads entries of key, equals sign and value until the text ends, and stops at the first fault.
// No partial charter is returned.
std::expected<Charter, CharterParseError> parseCharter(std::string_view path, std::string_view base_prefix,
                                                       std::string_view text) {
    CharterCursor cursor{text};
    std::string lastKey;
    // Takes the line from the cursor at the moment of the call, so the cursor must still stand at
    // the fault. The key is the last one read, even when the fault lies in its value.
    auto failure = [&](Error code) {
        return std::unexpected(CharterParseError{code, cursor.line(), lastKey.substr(0, kErrorKeyLimit)});
    };
    try {
        std::array<std::vector<std::string>, kCharterKeys.size()> lists;
        std::array<bool, kCharterKeys.size()> declared{};
        for (;;) {
            cursor.skipBlank();
            if (cursor.atEnd()) break;
            size_t keyStart = cursor.at;
            while (!cursor.atEnd() && isKeyByte(cursor.peek())) ++cursor.at;
            if (cursor.at == keyStart) return failure(Error::ExpectedValue);
            std::string_view key = text.substr(keyStart, cursor.at - keyStart);
            lastKey.assign(key.substr(0, kErrorKeyLimit));
            const size_t keyEnd = cursor.at;
            // Blanks, line feeds and comments may stand between a key and its equals sign.
            cursor.skipBlank();
            if (cursor.atEnd()) {
                // Nothing follows the key: the fault is on the key's line.
                cursor.at = keyEnd;
                return failure(Error::ExpectedEquals);
            }
            if (cursor.peek() != '=') return failure(Error::ExpectedEquals);
            ++cursor.at;
            // Looked up after the equals sign was seen, so a stray word without one is reported as
            // lacking it, not as an unknown key.
            auto known = std::find(kCharterKeys.begin(), kCharterKeys.end(), key);
            if (known == kCharterKeys.end()) return failure(Error::UnknownKey);
            size_t slot = static_cast<size_t>(known - kCharterKeys.begin());
            // A flag and not the list's size, since an empty list is a declaration too and a
            // second one must still be refused.
            if (declared[slot]) return failure(Error::DuplicateKey);
            cursor.skipBlank();
            Result<std::vector<std::string>> value = parseCharterValue(cursor);
            if (!value) return failure(value.error());
            lists[slot] = std::move(*value);
            declared[slot] = true;
        }
        Charter charter;
        charter.path.assign(path);
        charter.base_prefix.assign(base_prefix);
        charter.roots = std::move(lists[0]);
        // Plain concatenation: an absolute root gets the prefix too.
        if (!base_prefix.empty()) {
            // With the prefix "../../" the root "src" becomes "../../src". The skip and types
            // entries stay as written.
            for (std::string& root : charter.roots) root.insert(0, base_prefix);
        }
        charter.skip = std::move(lists[1]);
        charter.types = std::move(lists[2]);
        return charter;
    } catch (const std::bad_alloc&) {
        return failure(Error::OutOfMemory);
    }
}

// Suggests the nearest key within a quarter of the typed length, at least 1 edit, and nothing when
// two keys are equally near. "root" has 4 bytes and so a limit of 1; "roots" is one insertion away
// and is suggested.
std::string_view suggestCharterKey(std::string_view typed) {
    size_t length = typed.size();
    if (length == 0) return {};
    size_t limit = std::max<size_t>(1, length / 4);
    std::string_view best;
    size_t bestDistance = limit + 1;
    bool tied = false;
    for (std::string_view key : kCharterKeys) {
        // The lengths' difference is a lower bound of the distance, so a key too long or too short
        // is dropped without building the table.
        size_t gap = key.size() > length ? key.size() - length : length - key.size();
        if (gap > limit) continue;
        size_t distance = boundedEditDistance(typed, key, limit);
        if (distance > limit) continue;
        if (distance < bestDistance) {
            best = key;
            bestDistance = distance;
            // A nearer key cancels a tie among farther ones.
            tied = false;
        } else if (distance == bestDistance) {
            tied = true;
        }
    }
    return tied ? std::string_view{} : best;
}

void reportCharterError(std::string_view path, Error code, uint64_t line, std::string_view key) {
    // A 64-bit number has at most 20 digits, so 21 bytes with the colon fit.
    char lineDigits[24] = {};
    std::string_view linePart;
    if (line != 0) {
        // ":" then the decimal line number, written without allocating.
        char* end = lineDigits + sizeof lineDigits;
        // Digits come out lowest first, so they are written backwards from the buffer's end: 407
        // stores 7, 4 places last, with 0 between, and the colon in front gives ":407".
        char* at = end;
        uint64_t value = line;
        do {
            *--at = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        *--at = ':';
        linePart = std::string_view(at, static_cast<size_t>(end - at));
    }
    std::string shown;
    emitDiagnostic({"prask: ", terminalSafePath(shown, path), linePart, ": ", charterErrorText(code), "\n"});
    if (code == Error::UnknownKey) {
        std::string_view suggestion = suggestCharterKey(key);
        if (!suggestion.empty()) {
            emitDiagnostic({"prask: try `", suggestion, " = [...]` \xE2\x80\x94 `", terminalSafeText(shown, key),
                            "` is not a charter key\n"});
        }
    }
    emitDiagnostic({"prask: note: --no-config ignores it for this run\n"});
}

namespace {

void ensureCharterCached() {
    if (charterState.loaded.load(std::memory_order_acquire) == 0) {
        loadIntoCache();
        charterState.loaded.store(1, std::memory_order_release);
    }
}

}  // namespace

// Gives null when charters are switched off or none applies. The switches are tested on each call
// before the cache, so a charter already loaded can still be turned off.
Result<const Charter*> loadCharter() {
    if (charterSwitches.no_config != 0 || readEnvFlag("ZODE_NO_CONFIG")) return nullptr;
    ensureCharterCached();
    // With report_errors at 0 a charter that failed to parse looks like none, because its pointer
    // stayed null.
    if (charterState.error != Error::None && charterSwitches.report_errors != 0) return fail(charterState.error);
    return charterState.charter;
}

// An unreadable file named by the environment is no refusal: loadIntoCache prints its note and
// leaves the error at None.
bool charterRefused() { return !loadCharter().has_value(); }

bool reportRefusedCharter() {
    // This check comes first because it also fills the cache that the message is built from.
    if (!charterRefused()) return false;
    reportCharterError(messagePath(), charterState.error, charterState.error_line,
                       std::string_view(charterState.error_key, charterState.error_key_length));
    return true;
}

}  // namespace prask

#include "provenance/codex_shelf.h"

#include <algorithm>
#include <memory>
#include <new>

#include "provenance/byte_cursor.h"

namespace prask {
namespace {

constexpr std::string_view kShelfMagic = "SHLF";
constexpr uint32_t kShelfVersion = 2;

Error parseBody(std::string_view body, SignetPolicy policy, CodexShelf& shelf, PendingSignets* pending) {
    ByteCursor cursor(body);
    const std::optional<std::string_view> magic = cursor.take(kShelfMagic.size());
    if (!magic || *magic != kShelfMagic) return Error::Corrupt;
    const std::optional<uint32_t> version = cursor.read<uint32_t>();
    if (!version || *version != kShelfVersion) return Error::Corrupt;
    const std::optional<int64_t> build_time = cursor.read<int64_t>();
    const std::optional<uint32_t> file_count = cursor.read<uint32_t>();
    if (!build_time || !file_count) return Error::Corrupt;
    shelf.build_time_ns = *build_time;
    // Bounded by the body before anything is allocated for the starts.
    if (*file_count > body.size() / 8) return Error::Corrupt;

    shelf.file_starts.reserve(*file_count);
    for (uint32_t i = 0; i < *file_count; ++i) {
        const std::optional<uint64_t> start = cursor.read<uint64_t>();
        if (!start || (i > 0 && *start <= shelf.file_starts.back())) return Error::Corrupt;
        shelf.file_starts.push_back(*start);
    }
    if (!shelf.file_starts.empty() && shelf.file_starts.front() != 0) return Error::Corrupt;

    const std::optional<uint64_t> blob_length = cursor.read<uint64_t>();
    if (!blob_length || *blob_length > cursor.remaining()) return Error::Corrupt;
    const std::string_view blob = *cursor.take(*blob_length);
    shelf.path_blob.assign(blob.begin(), blob.end());
    Result<std::vector<std::string_view>> paths =
        splitPathBlob(std::string_view(shelf.path_blob.data(), shelf.path_blob.size()), *file_count);
    if (!paths) return paths.error();
    shelf.paths = std::move(*paths);

    const std::optional<uint64_t> section_length = cursor.read<uint64_t>();
    if (!section_length || *section_length != cursor.remaining()) return Error::Corrupt;
    Result<CodexIndex> index = loadCodexIndex(*cursor.take(*section_length), policy, pending);
    if (!index) return index.error();
    shelf.index = std::move(*index);

    // The last file must hold at least one byte of the text, and a text that
    // is not empty needs a file to hold it.
    const uint64_t text_bytes = shelf.index.text_length - 1;
    if (shelf.file_starts.empty() ? text_bytes != 0 : shelf.file_starts.back() >= text_bytes) return Error::Corrupt;
    return Error::None;
}

}  // namespace

Result<CodexShelf> parseCodexShelf(ShelfBytes file, SignetPolicy policy, PendingSignets* pending) {
    const std::string_view bytes = file.view();
    if (bytes.size() < kSignetLength) return fail(Error::Corrupt);
    // The body is parsed while its signet is computed; a signet that differs
    // makes the shelf corrupt whatever the parse found.
    Error error = Error::None;
    CodexShelf shelf;
    // Declared after the shelf, whose bytes they read: every check ends first.
    PendingSignets here;
    PendingSignets& checks = pending != nullptr ? *pending : here;
    try {
        checks.add(std::make_unique<ConcurrentSignetCheck>(bytes, SignetKind::Shelf, policy));
        shelf.bytes = std::move(file);
        error = parseBody(bytes.substr(0, bytes.size() - kSignetLength), policy, shelf, &checks);
    } catch (const std::bad_alloc&) {
        error = Error::OutOfMemory;
    }
    // Checks still running read the bytes, which a failed parse frees.
    if (error != Error::None || pending == nullptr) {
        if (!checks.hold()) return fail(Error::Corrupt);
        if (error != Error::None) return fail(error);
    }
    return shelf;
}

Result<CodexShelf> parseCodexShelf(std::string_view file, SignetPolicy policy) {
    try {
        return parseCodexShelf(ShelfBytes(file), policy, nullptr);
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

Result<std::vector<std::string_view>> splitPathBlob(std::string_view blob, uint32_t count) {
    std::vector<std::string_view> paths;
    if (count == 0) {
        if (!blob.empty()) return fail(Error::Corrupt);
        return paths;
    }
    paths.reserve(std::min<size_t>(count, blob.size() + 1));
    size_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (at > blob.size()) return fail(Error::Corrupt);  // fewer pieces than paths
        const size_t nul = blob.find('\0', at);
        const size_t end = nul == std::string_view::npos ? blob.size() : nul;
        paths.push_back(blob.substr(at, end - at));
        at = end + 1;
    }
    // After the last path: the end of the blob, or one NUL that ends it.
    if (at < blob.size()) return fail(Error::Corrupt);
    return paths;
}

std::optional<PeekedShelfPaths> peekShelfPaths(std::string_view file) {
    ByteCursor cursor(file);
    const std::optional<std::string_view> magic = cursor.take(kShelfMagic.size());
    if (!magic || *magic != kShelfMagic) return std::nullopt;
    // Version and build time.
    if (!cursor.take(sizeof(uint32_t) + sizeof(int64_t))) return std::nullopt;
    const std::optional<uint32_t> file_count = cursor.read<uint32_t>();
    if (!file_count || !cursor.take(uint64_t{*file_count} * sizeof(uint64_t))) return std::nullopt;
    const std::optional<uint64_t> blob_length = cursor.read<uint64_t>();
    if (!blob_length || *blob_length > cursor.remaining()) return std::nullopt;
    return PeekedShelfPaths{*file_count, *cursor.take(*blob_length)};
}

size_t fileOfPosition(const CodexShelf& shelf, uint64_t position) {
    if (shelf.file_starts.size() < 2) return 0;
    // The starts are strictly increasing and the first is 0.
    const auto after = std::upper_bound(shelf.file_starts.begin(), shelf.file_starts.end(), position);
    return static_cast<size_t>(after - shelf.file_starts.begin()) - 1;
}

}  // namespace prask

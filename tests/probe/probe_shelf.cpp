// "shelf": builds, damages and reads codex shelves from the command line.
//   shelf build OUT [--build-time-ns N] [--bits plain|rrr|mixed] [--sample-rate K] [--no-marks] PATH...
//   shelf patch FILE OFFSET HEX   overwrite bytes (OFFSET decimal, or cdx+K inside
//                                 the CDX1 section), then re-sign the file
//   shelf check [FILE]            read it as the provenance verb does (FILE
//                                 defaults to the shelf path) and describe it
#include <time.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "front/stdout_layer.h"
#include "probe/probe.h"
#include "provenance/codex_shelf.h"
#include "provenance/provenance_verb.h"
#include "provenance/shelf_file.h"
#include "support/codex_shelf_writer.h"
#include "system/diagnostics.h"

namespace prask::probe {
namespace {

namespace fs = std::filesystem;
using test::ShelfBits;
using test::ShelfFile;
using test::ShelfOptions;

constexpr std::string_view kUsage =
    "usage: prask-probe shelf build OUT [--build-time-ns N] [--bits plain|rrr|mixed] [--sample-rate K] "
    "[--no-marks] PATH...\n"
    "       prask-probe shelf patch FILE OFFSET HEX\n"
    "       prask-probe shelf check [FILE]\n";

// Returns the exit status 2 instead of exiting, so that callers can write "return usage();" for a
// malformed command line.
int usage() {
    emitDiagnostic({kUsage});
    return 2;
}

// Joins subject and detail into one line and returns status 2. "--bits zip", for example, ends as
// "prask-probe shelf: --bits: zip".
int failure(std::string_view what, std::string_view detail) {
    emitDiagnostic({"prask-probe shelf: ", what, ": ", detail, "\n"});
    return 2;
}

// Decimal only, and the whole text has to be the number. "12x" is refused because parsing stops at
// the x, and empty text or a value that does not fit T is refused through the error code. A minus
// sign is accepted only when T is signed.
template <typename T>
std::optional<T> parseNumber(std::string_view text) {
    T value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// An empty file yields an empty string, which is distinct from the nullopt of a file that cannot
// be opened.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return bytes;
}

// Written beside the target and renamed over it, so that a reader never sees
// half a shelf.
bool writeFile(const std::string& path, std::string_view bytes) {
    const std::string temporary = path + ".new";
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered, and a failure there marks the stream. The test below
    // therefore has to come after it, or an incomplete file could be renamed over the target.
    out.close();
    if (out && std::rename(temporary.c_str(), path.c_str()) == 0) return true;
    // A failed write leaves nothing behind beside the target.
    std::remove(temporary.c_str());
    return false;
}

// A file as given, or every regular file below a directory in path order,
// named by the directory as given plus the relative path.
bool collect(const std::string& path, std::vector<ShelfFile>& files) {
    std::error_code error;
    // A path that does not exist is not a directory either, so it falls into this branch and fails
    // in readFile.
    if (!fs::is_directory(path, error)) {
        std::optional<std::string> bytes = readFile(path);
        if (!bytes) return false;
        files.push_back({path, std::move(*bytes)});
        return true;
    }
    std::vector<std::string> found;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, error)) {
        if (entry.is_regular_file()) {
            // The slash is added only when the argument lacks one, so "src" and "src/" both name a
            // file "src/a.c".
            found.push_back(path + (path.ends_with('/') ? "" : "/") + fs::relative(entry.path(), path).string());
        }
    }
    if (error) return false;
    // Directory iteration has no defined order. Sorting compares bytes, so "d/a-b" comes before
    // "d/a/b" because '-' is lower than '/'. Only this argument's files are sorted: those of
    // earlier arguments stay in front, and a file named twice is kept twice.
    std::sort(found.begin(), found.end());
    for (const std::string& file : found) {
        std::optional<std::string> bytes = readFile(file);
        if (!bytes) return false;
        files.push_back({file, std::move(*bytes)});
    }
    return true;
}

int64_t realtimeNs() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // The seconds are widened before the multiplication: 2 s and 5 ns give 2000000005.
    return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

int build(std::span<char*> args) {
    if (args.empty()) return usage();
    const std::string out = args[0];
    ShelfOptions options;
    // Set before the options are read, so that --build-time-ns can replace it.
    options.build_time_ns = realtimeNs();
    std::vector<std::string> paths;
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // An option that is the last word has no value. It then matches none of the value branches
        // and reaches the "--" test below, which prints the usage.
        const bool has_value = i + 1 < args.size();
        if (word == "--no-marks") {
            options.marks = false;
        } else if (word == "--build-time-ns" && has_value) {
            // The increment consumes the value, so args[i] in the failure message is the rejected
            // value and the loop goes on after it.
            const auto value = parseNumber<int64_t>(args[++i]);
            if (!value) return failure("--build-time-ns", args[i]);
            options.build_time_ns = *value;
        } else if (word == "--sample-rate" && has_value) {
            const auto value = parseNumber<uint32_t>(args[++i]);
            if (!value || *value == 0) return failure("--sample-rate", args[i]);
            options.sample_rate = *value;
        } else if (word == "--bits" && has_value) {
            const std::string_view kind = args[++i];
            if (kind == "plain") options.bits = ShelfBits::Plain;
            else if (kind == "rrr") options.bits = ShelfBits::Rrr;
            else if (kind == "mixed") options.bits = ShelfBits::Mixed;
            else return failure("--bits", kind);
        } else if (word.starts_with("--")) {
            return usage();
        } else {
            paths.emplace_back(word);
        }
    }
    std::vector<ShelfFile> files;
    // All inputs are read before OUT is written, so an unreadable path leaves an existing OUT as
    // it was.
    for (const std::string& path : paths) {
        if (!collect(path, files)) return failure(path, "cannot be read");
    }
    if (!writeFile(out, test::writeShelf(files, options))) return failure(out, "cannot be written");
    return 0;
}

// Each pair of digits becomes one byte: "0aff" gives 0x0A and 0xFF. Odd lengths are refused, and
// empty text gives an empty string, not a failure.
std::optional<std::string> parseHex(std::string_view hex) {
    if (hex.size() % 2 != 0) return std::nullopt;
    std::string bytes;
    for (size_t i = 0; i < hex.size(); i += 2) {
        uint8_t byte = 0;
        const auto [end, error] = std::from_chars(hex.data() + i, hex.data() + i + 2, byte, 16);
        // A pair with only one valid digit parses without an error but stops early. The end check
        // refuses it, which also rules out a "0x" prefix.
        if (error != std::errc() || end != hex.data() + i + 2) return std::nullopt;
        bytes.push_back(static_cast<char>(byte));
    }
    return bytes;
}

int patch(std::span<char*> args) {
    if (args.size() != 3) return usage();
    const std::string path = args[0];
    std::optional<std::string> file = readFile(path);
    if (!file) return failure(path, "cannot be read");
    std::string_view where = args[1];
    uint64_t base = 0;
    // With the section at 4096, "cdx+16" leaves "16" to parse and addresses byte 4112. Without the
    // prefix, base stays 0 and the offset counts from the start of the file.
    if (where.starts_with("cdx+")) {
        const std::optional<size_t> section = test::cdxSectionOffset(*file);
        if (!section) return failure(path, "no CDX1 section where the layout says");
        base = *section;
        where.remove_prefix(4);
    }
    const std::optional<uint64_t> offset = parseNumber<uint64_t>(where);
    const std::optional<std::string> bytes = parseHex(args[2]);
    if (!offset || !bytes) return usage();
    if (base + *offset > file->size() || bytes->size() > file->size() - (base + *offset)) {
        return failure(path, "patch runs past the end");
    }
    // Replaces as many bytes as it inserts, so the file keeps its length and later bytes keep
    // their offsets. An empty HEX changes nothing here and the file is only signed again.
    file->replace(base + *offset, bytes->size(), *bytes);
    if (!writeFile(path, test::resignShelf(std::move(*file)))) return failure(path, "cannot be written");
    return 0;
}

int check(std::span<char*> args) {
    if (args.size() > 1) return usage();
    const std::string path = args.empty() ? std::string(codexShelfPath()) : std::string(args[0]);
    Result<ShelfBytes> bytes = readShelfFile(path.c_str());
    // This relies on failCodexShelf not returning, since the result is dereferenced right after;
    // the same holds for the parse below.
    if (!bytes) failCodexShelf(bytes.error(), path);
    Result<CodexShelf> shelf = parseCodexShelf(std::move(*bytes));
    if (!shelf) failCodexShelf(shelf.error(), path);
    const CodexIndex& index = shelf->index;
    std::string out = "build_time_ns " + std::to_string(shelf->build_time_ns) + "\ntext_length " +
                      std::to_string(index.text_length) + "\nnodes " + std::to_string(index.nodes.size()) +
                      "\nmarks " + (index.marks ? "yes" : "no") + "\nsamples " + std::to_string(index.samples.size()) +
                      "\nparameter " + std::to_string(index.parameter) + "\nfiles " +
                      std::to_string(shelf->paths.size()) + "\n";
    // Entry i of file_starts belongs to entry i of paths, so each line pairs a file's start with
    // its name.
    for (size_t i = 0; i < shelf->paths.size(); ++i) {
        out += std::to_string(shelf->file_starts[i]) + " " + std::string(shelf->paths[i]) + "\n";
    }
    writeStdout(out);
    return 0;
}

}  // namespace

int runShelf(int argc, char** argv, char**) {
    if (argc < 2) return usage();
    const std::string_view command = argv[1];
    // The argc test above keeps this subtraction from going negative. With no further words the
    // span is empty, which build and patch answer with the usage and check with the default path.
    std::span<char*> args(argv + 2, static_cast<size_t>(argc - 2));
    if (command == "build") return build(args);
    if (command == "patch") return patch(args);
    if (command == "check") return check(args);
    return usage();
}

}  // namespace prask::probe

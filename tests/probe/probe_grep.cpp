// "grep [OPTIONS] PATTERN ROOT...": walks the roots with the parallel walker
// and prints each file grep-style through the search mode's printers and
// output sink, run inside the real front end (output budget, SIGPIPE,
// hyperlinks from ZODE_HYPERLINK). Options set SearchSettings fields one for
// one, with grep's letters where a field has a counterpart (README lists
// them). Files print in path order unless --unordered, where each file's
// output goes out whole as its worker finishes it.
//
// The line loop here is the developer's stand-in for the search mode's own:
// a file's bytes are read whole, a leading byte-order mark is dropped, and
// without -a a file is searched up to the line of its first NUL byte, its
// printed lines then followed by the binary warning.
#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <memory_resource>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/error.h"
#include "corpus/ignore_set.h"
#include "front/io_layer.h"
#include "front/process.h"
#include "front/run_end.h"
#include "front/run_state.h"
#include "front/stdout_layer.h"
#include "libface/grep/line_spans.h"
#include "libface/grep/line_writers.h"
#include "libface/grep/output_sink.h"
#include "pattern/matcher_builder.h"
#include "probe/probe.h"
#include "search/match_entry.h"
#include "search/search_scratch.h"
#include "store/parallel_walker.h"
#include "support/line_select.h"

namespace prask::probe {
namespace {

using grep::PrinterState;
using grep::PrintedLine;
using store::OutputMode;
using store::SearchSettings;

struct GrepConfig {
    SearchSettings settings;
    MatcherOptions matcher_options;
    bool with_filename = true;
    bool color = false;
    bool binary_as_text = false;
    bool ordered = true;
    std::vector<std::string> roots;
};

std::optional<uint64_t> readCount(std::string_view text) {
    uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Parses the options; false on an unknown option or a bad number.
bool parseGrepArgs(std::span<const std::string_view> args, GrepConfig& config) {
    SearchSettings& s = config.settings;
    MatcherOptions& m = config.matcher_options;
    std::optional<std::string_view> pattern;
    size_t at = 0;
    auto value = [&](std::string_view arg, std::string_view flag) -> std::optional<std::string_view> {
        if (arg.size() > flag.size()) return arg.substr(flag.size());
        if (at + 1 >= args.size()) return std::nullopt;
        return args[++at];
    };
    auto count = [&](std::string_view arg, std::string_view flag, uint64_t& field) {
        std::optional<std::string_view> text = value(arg, flag);
        std::optional<uint64_t> number = text ? readCount(*text) : std::nullopt;
        if (number) field = *number;
        return number.has_value();
    };
    bool options_done = false;
    for (; at < args.size(); ++at) {
        std::string_view arg = args[at];
        if (options_done || !arg.starts_with("-") || arg == "-") {
            if (!pattern)
                pattern = arg;
            else
                config.roots.emplace_back(arg);
            continue;
        }
        if (arg == "--") options_done = true;
        else if (arg == "-n") s.line_number = true;
        else if (arg == "-b") s.byte_offset = true;
        else if (arg == "-H") config.with_filename = true;
        else if (arg == "-h" || arg == "--no-filename") config.with_filename = false;
        else if (arg == "-v") s.invert_match = true;
        else if (arg == "-w") s.word = m.whole_word = true;
        else if (arg == "-l") s.output_mode = OutputMode::FilesWithMatch;
        else if (arg == "-L") s.output_mode = OutputMode::FilesWithoutMatch;
        else if (arg == "-c") s.output_mode = OutputMode::CountLines;
        else if (arg == "--count-matches") s.output_mode = OutputMode::CountMatches;
        else if (arg == "-Z") s.null = true;
        else if (arg == "-z") s.null_data = true;
        else if (arg == "-o") s.only_matching = true;
        else if (arg == "-a") config.binary_as_text = true;
        else if (arg == "-F") m.fixed_strings = true;
        else if (arg == "-P") m.use_pcre2 = true;
        else if (arg == "-i") m.case_insensitive = true;
        else if (arg == "--u") s.unicode = m.unicode = true;
        else if (arg == "--column") s.column = true;
        else if (arg == "--heading") s.heading = true;
        else if (arg == "--color") config.color = true;
        else if (arg == "--trim") s.trim = true;
        else if (arg == "--crlf") s.crlf = true;
        else if (arg == "--per-match") s.per_match = true;
        else if (arg == "--include-zero") s.include_zero = true;
        else if (arg == "--max-columns-preview") s.max_columns_preview = true;
        else if (arg == "--hidden") s.hidden = true;
        else if (arg == "--unordered") config.ordered = false;
        else if (arg.starts_with("--replace")) {
            std::optional<std::string_view> text = value(arg, "--replace");
            if (!text) return false;
            s.replacement = *text;
        } else if (arg.starts_with("--max-columns")) {
            if (!count(arg, "--max-columns", s.max_columns)) return false;
        } else if (arg.starts_with("-m")) {
            if (!count(arg, "-m", s.max_count)) return false;
        } else if (arg.starts_with("-A")) {
            if (!count(arg, "-A", s.after_context)) return false;
        } else if (arg.starts_with("-B")) {
            if (!count(arg, "-B", s.before_context)) return false;
        } else if (arg.starts_with("-C")) {
            if (!count(arg, "-C", s.after_context)) return false;
            s.before_context = s.after_context;
        } else {
            return false;
        }
    }
    if (!pattern) return false;
    m.pattern = *pattern;
    return true;
}

struct LineRecord {
    std::string_view text;  // without its terminator
    bool had_terminator = false;
};

std::vector<LineRecord> splitLines(std::string_view bytes, char terminator) {
    std::vector<LineRecord> lines;
    while (!bytes.empty()) {
        size_t end = bytes.find(terminator);
        if (end == std::string_view::npos) {
            lines.push_back({bytes, false});
            break;
        }
        lines.push_back({bytes.substr(0, end), true});
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

// One file searched and printed into `state.output`.
class FileSearch {
public:
    FileSearch(const GrepConfig& config, const CompiledMatcher& matcher, SearchScratch& scratch)
        : config_(config), matcher_(matcher), scratch_(scratch) {}

    void run(PrinterState& state, std::string_view path, std::string_view bytes) {
        const SearchSettings& s = config_.settings;
        if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
        state.buffer_start = bytes.data();
        state.buffer_end = bytes.data() + bytes.size();
        std::optional<uint64_t> nul;
        if (!config_.binary_as_text && !s.null_data) {
            size_t found = bytes.find('\0');
            if (found != std::string_view::npos) {
                nul = found;
                size_t line_start = bytes.rfind('\n', found);
                bytes = bytes.substr(0, line_start == std::string_view::npos ? 0 : line_start + 1);
            }
        }
        // Most files hold no match at all: one pass over the buffer tells.
        state.with_path = config_.with_filename && !(s.heading && s.output_mode == OutputMode::Default && !s.per_match);
        // Most files hold no match at all: one pass over the buffer tells. A
        // literal needle without '\n' lies inside one line wherever it occurs.
        bool any = matcher_.is_regex ? containsMatchByLine(matcher_, scratch_, bytes)
                                     : containsMatch(matcher_, bytes, scratch_);
        if (!s.invert_match && !s.null_data && !s.crlf && !any) {
            if (s.output_mode == OutputMode::FilesWithoutMatch) grep::printPathLine(state, path);
            if (s.output_mode == OutputMode::CountLines || s.output_mode == OutputMode::CountMatches)
                grep::writeCountLine(state, path, 0);
            return;
        }
        std::vector<LineRecord> lines = splitLines(bytes, s.null_data ? '\0' : '\n');
        std::vector<bool> matching = matchingLines(bytes, lines);
        uint64_t selected = 0;
        uint64_t matches = 0;
        std::optional<size_t> last_printed;
        uint64_t after_left = 0;
        bool heading = s.heading && s.output_mode == OutputMode::Default && !s.per_match && config_.with_filename;
        for (size_t i = 0; i < lines.size(); ++i) {
            if (s.max_count != 0 && selected >= s.max_count) break;
            bool is_match = matching[i];
            if (is_match == s.invert_match) {
                if (after_left > 0 && printsLines()) {
                    printLine(state, path, lines, i, false, last_printed);
                    --after_left;
                }
                continue;
            }
            ++selected;
            if (s.output_mode == OutputMode::FilesWithMatch || s.output_mode == OutputMode::FilesWithoutMatch) break;
            if (s.output_mode == OutputMode::CountMatches)
                matches += s.invert_match ? 1 : grep::countLineSpans(state, lines[i].text);
            if (!printsLines()) continue;
            size_t first = i - std::min<size_t>(i, s.before_context);
            if (last_printed) first = std::max(first, *last_printed + 1);
            for (size_t context = first; context < i; ++context)
                printLine(state, path, lines, context, false, last_printed);
            printLine(state, path, lines, i, true, last_printed);
            after_left = s.after_context;
        }
        switch (s.output_mode) {
        case OutputMode::FilesWithMatch:
            if (selected != 0) grep::printPathLine(state, path);
            return;
        case OutputMode::FilesWithoutMatch:
            if (selected == 0) grep::printPathLine(state, path);
            return;
        case OutputMode::CountLines:
            grep::writeCountLine(state, path, selected);
            return;
        case OutputMode::CountMatches:
            grep::writeCountLine(state, path, matches);
            return;
        default:
            break;
        }
        if (heading && !state.output.empty()) {
            std::string lines_output = std::move(state.output);
            state.output.clear();
            grep::printPathLine(state, path);
            state.output += lines_output;
        }
        if (nul && selected != 0) grep::writeBinaryWarning(state, path, config_.with_filename, *nul);
    }

private:
    // Which lines match. Lines ending in '\n' alone are selected as grep does
    // it, a block at a time (support/line_select.h); else line by line.
    std::vector<bool> matchingLines(std::string_view bytes, const std::vector<LineRecord>& lines) {
        const SearchSettings& s = config_.settings;
        std::vector<bool> matching(lines.size(), false);
        if (s.crlf || s.null_data) {
            for (size_t i = 0; i < lines.size(); ++i)
                matching[i] = isMatch(matcher_, scratch_, grep::withoutTrailingCr(s, lines[i].text));
            return matching;
        }
        size_t next = 0;
        forEachMatchingLine(matcher_, scratch_, bytes, [&](std::string_view line) {
            while (next < lines.size() && lines[next].text.data() != line.data()) ++next;
            if (next < lines.size()) matching[next++] = true;
        });
        return matching;
    }

    bool printsLines() const {
        OutputMode mode = config_.settings.output_mode;
        return mode == OutputMode::Default || mode == OutputMode::Lines;
    }

    void printLine(PrinterState& state, std::string_view path, const std::vector<LineRecord>& lines, size_t i,
                   bool is_match, std::optional<size_t>& last_printed) {
        const SearchSettings& s = config_.settings;
        if (last_printed && i > *last_printed + 1 && (s.before_context != 0 || s.after_context != 0))
            grep::writeContextSeparator(state);
        last_printed = i;
        PrintedLine line{lines[i].text, i + 1, is_match, lines[i].had_terminator};
        if (s.only_matching) {
            if (is_match) grep::writeOnlyMatching(state, path, line);
            return;
        }
        if (s.per_match && is_match && grep::writePerMatchLines(state, path, line) != 0) return;
        uint64_t column = 0;
        if (s.column && is_match) {
            std::vector<MatchSpan> spans = grep::collectLineSpans(state, line.text);
            if (!spans.empty()) column = spans.front().start + 1;
        }
        uint64_t offset = static_cast<uint64_t>(line.text.data() - state.buffer_start);
        grep::writeLinePrefix(state, path, line.number, column, offset, is_match);
        grep::writeLineBody(state, line.text, is_match, {}, line.had_terminator, 0);
    }

    const GrepConfig& config_;
    const CompiledMatcher& matcher_;
    SearchScratch& scratch_;
};

std::optional<std::string> readWhole(const std::string& path) {
    std::ifstream file(path, std::ios::binary | std::ios::ate);
    if (!file) return std::nullopt;
    std::string bytes(static_cast<size_t>(file.tellg()), '\0');
    file.seekg(0);
    file.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(file.gcount()));
    return bytes;
}

// The walker lists directories; a root that is a file is searched as named.
std::vector<std::string> walkFiles(IoLayer& io, const GrepConfig& config, bool& incomplete) {
    std::vector<std::string> files;
    std::vector<std::string> directories;
    for (const std::string& root : config.roots) {
        std::error_code error;
        if (std::filesystem::is_directory(root, error) || !std::filesystem::exists(root, error))
            directories.push_back(root);
        else
            files.push_back(root);
    }
    if (directories.empty()) return files;
    store::WalkerOptions options;
    options.settings = config.settings;
    std::string cwd;
    if (Result<std::string> real = io.realPath(".")) cwd = std::move(*real);
    std::vector<store::WalkRoot> roots;
    std::vector<std::string> rule_roots;
    for (const std::string& root : directories) {
        roots.push_back({root, store::storeRootName(root, cwd)});
        rule_roots.push_back(roots.back().name.empty() ? std::string(".") : roots.back().name);
    }
    Result<IgnoreSet> set = buildIgnoreSet(io, store::ignoreOptionsOf(options.settings), std::span(rule_roots));
    if (!set) {
        incomplete = true;
        return files;
    }
    options.ignore_set = &*set;
    store::ParallelWalk walk = store::runParallelWalk(options, roots, store::walkWorkerCount());
    incomplete = walk.incomplete;
    for (const store::WalkedFile& file : walk.files) files.emplace_back(file.path);
    return files;
}

Error grepVerb(IoLayer& io, std::span<const std::string_view> args) {
    GrepConfig config;
    if (!parseGrepArgs(args, config)) {
        std::fputs("usage: prask-probe grep [OPTIONS] PATTERN ROOT...\n", stderr);
        exitProcess(2);
    }
    if (config.roots.empty()) config.roots.emplace_back(".");
    Result<CompiledMatcher> matcher = buildMatcher(config.matcher_options);
    if (!matcher) return matcher.error();
    bool incomplete = false;
    std::vector<std::string> files = walkFiles(io, config, incomplete);
    std::sort(files.begin(), files.end());

    std::atomic<uint8_t> stop{0};
    grep::OutputSink sink;
    sink.stop = &stop;
    sink.blank_line_between = config.settings.heading && config.with_filename;
    // As grep: context groups of different files are separated too.
    sink.separator_between = config.settings.before_context != 0 || config.settings.after_context != 0;
    std::vector<std::optional<grep::DeferredOutput>> ordered(files.size());
    std::atomic<size_t> next{0};
    auto worker = [&] {
        Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
        if (!scratch) return;
        FileSearch search(config, *matcher, *scratch);
        for (size_t i; (i = next.fetch_add(1)) < files.size() && stop.load() == 0;) {
            std::optional<std::string> bytes = readWhole(files[i]);
            if (!bytes) continue;
            PrinterState state;
            state.matcher = &*matcher;
            state.settings = config.settings;
            state.color = config.color;
            state.links = &runState.link_config;
            search.run(state, files[i], *bytes);
            // A file that prints nothing takes no blank line or separator either.
            if (state.output.empty()) continue;
            if (config.ordered)
                ordered[i] = grep::DeferredOutput{files[i], std::move(state.output), state.escape_bytes,
                                                  grep::OutputKind::File};
            else
                grep::writeFileOutput(sink, grep::OutputKind::File, state.output, state.escape_bytes);
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < store::walkWorkerCount(); ++i) threads.emplace_back(worker);
    worker();
    for (std::thread& thread : threads) thread.join();
    for (std::optional<grep::DeferredOutput>& item : ordered)
        if (item) grep::writeFileOutput(sink, item->kind, item->output, item->exempt);
    if (incomplete) std::fputs("prask-probe: some files could not be listed\n", stderr);
    finishOutput();
    return Error::None;
}

constexpr std::array kVerbs{
    VerbSpec{.name = "grep", .summary = "search the walked files and print grep-style", .usage = "[OPTIONS] PATTERN ROOT...",
             .run = grepVerb},
};
constexpr std::array kExits{ExitStatusEntry{"ok", 0}};
constexpr VerbTable kGrepVerbs{kVerbs, {}, kExits};

}  // namespace

int runGrep(int argc, char** argv, char** envp) {
    // The front end reads the verb's name first: "prask-probe grep ARGS...".
    std::vector<char*> words{const_cast<char*>("prask-probe")};
    for (int i = 0; i < argc; ++i) words.push_back(argv[i]);
    words.push_back(nullptr);
    return runProcess(static_cast<int>(words.size() - 1), words.data(), envp, kGrepVerbs);
}

}  // namespace prask::probe

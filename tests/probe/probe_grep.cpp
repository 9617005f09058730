// "grep [OPTIONS] PATTERN ROOT...": walks the roots with the parallel walker
// and prints each file grep-style through the search mode's printers and
// output sink, run inside the real front end (output budget, SIGPIPE,
// hyperlinks from ZODE_HYPERLINK). Options set SearchSettings fields one for
// one, with grep's letters where a field has a counterpart (README lists
// them). Files print in path order unless --unordered, where each file's
// output goes out whole as its worker finishes it.
//
// A file's bytes are read whole and a leading byte-order mark is dropped;
// the search mode's standard search then searches and prints them (without
// -a a file with a NUL byte is searched as far as a streaming reader would
// have read before seeing it, its printed lines followed by the binary
// warning).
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
#include "corpus/skip_list.h"
#include "front/io_layer.h"
#include "front/process.h"
#include "front/run_end.h"
#include "front/run_state.h"
#include "front/stdout_layer.h"
#include "libface/grep/output_sink.h"
#include "libface/grep/standard_search.h"
#include "pattern/matcher_builder.h"
#include "probe/probe.h"
#include "search/search_scratch.h"
#include "store/parallel_walker.h"

namespace prask::probe {
namespace {

using store::OutputMode;
using store::SearchSettings;

struct GrepConfig {
    SearchSettings settings;
    MatcherOptions matcher_options;
    bool with_filename = true;
    bool color = false;
    bool binary_as_text = false;
    bool ordered = true;
    grep::SearchStrategy strategy = grep::SearchStrategy::Auto;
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
        else if (arg == "--strategy=lines") config.strategy = grep::SearchStrategy::LineTable;
        else if (arg == "--strategy=candidates") config.strategy = grep::SearchStrategy::CandidateLines;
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
    if (skipListError() != Error::None) endOnRefusedCharter();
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
        // Without a scratch no file could be searched: that is no answer.
        Result<SearchScratch> scratch = createScratch(std::pmr::new_delete_resource(), *matcher);
        if (!scratch) failOutOfMemory();
        grep::StandardSearch search;
        search.settings = &config.settings;
        search.matcher = &*matcher;
        search.links = &runState.link_config;
        search.with_filename = config.with_filename;
        search.color = config.color;
        search.binary_detection = !config.binary_as_text;
        search.strategy = config.strategy;
        for (size_t i; (i = next.fetch_add(1)) < files.size() && stop.load() == 0;) {
            std::optional<std::string> bytes = readWhole(files[i]);
            if (!bytes) continue;
            std::string_view text = *bytes;
            if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
            grep::FileOutput file = grep::printStandardLines(search, *scratch, files[i], text);
            if (file.passed_over) grep::countSkippedFile(sink);
            // A file that prints nothing takes no blank line or separator either.
            if (!file.emit || file.output.empty()) continue;
            if (config.ordered)
                ordered[i] = grep::DeferredOutput{files[i], std::move(file.output), file.exempt, file.kind};
            else
                grep::writeFileOutput(sink, file.kind, file.output, file.exempt);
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

// "grep [OPTIONS] PATTERN ROOT...": walks the roots with the parallel walker,
// whose workers search each file they accept with the search mode's per-file
// search (--path-separator SEP replaces '/' in printed paths), printing
// grep-style (or JSON Lines) through its output sink, run inside the real
// front end (output budget, SIGPIPE, hyperlinks from ZODE_HYPERLINK). Options
// set SearchSettings fields one for one, with grep's letters where a field
// has a counterpart (README lists them); --hidden sets the walk's ignore
// option; --encoding, --pre, --pre-glob and --decompress set the read
// options. Files print in path order unless --unordered, where each file's
// output goes out whole in its worker's batches. A file that cannot be
// opened, a directory that cannot be listed or a failed preprocessor makes
// the status 2.
#include <fcntl.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/wall_clock.h"
#include "corpus/ignore_set.h"
#include "corpus/skip_list.h"
#include "front/process.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "libface/grep/file_search.h"
#include "libface/grep/print/output_sink.h"
#include "libface/grep/print/path_printing.h"
#include "libface/grep/read/read_options.h"
#include "libface/grep/search/standard_search.h"
#include "libface/grep/walk_file_search.h"
#include "libface/query/file_selection.h"
#include "pattern/matcher_builder.h"
#include "probe/probe.h"
#include "store/state/shard_view.h"
#include "store/state/state_files.h"
#include "store/walks/parallel_walker.h"
#include "system/io_layer.h"
#include "system/run_state.h"

namespace prask::probe {
namespace {

using grep::OutputMode;
using grep::SearchSettings;

struct GrepConfig {
    SearchSettings settings;
    IgnoreOptions ignore;  // the walk's
    MatcherOptions matcher_options;
    bool with_filename = true;
    bool color = false;
    bool binary_as_text = false;
    bool ordered = true;
    grep::SearchStrategy strategy = grep::SearchStrategy::Auto;
    std::optional<grep::CandidateKind> forced_plan;
    grep::ReadOptions read_options;
    bool with_read_options = false;
    bool stored = false;  // fresh copies in the state's content shard replace reading files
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
        else if (arg == "-a") config.binary_as_text = s.text = true;
        else if (arg == "-F") m.fixed_strings = true;
        else if (arg == "-P") m.use_pcre2 = true;
        else if (arg == "-i") m.case_insensitive = true;
        else if (arg == "--u") s.unicode = m.unicode = true;
        else if (arg == "--column") s.column = true;
        else if (arg == "--heading") s.heading = true;
        else if (arg == "--color") config.color = true;
        else if (arg == "--trim") s.trim = true;
        else if (arg == "--crlf") s.crlf = true;
        else if (arg == "-U" || arg == "--multiline") s.multi_line = true;
        else if (arg == "--per-match") s.per_match = true;
        else if (arg == "--include-zero") s.include_zero = true;
        else if (arg == "--max-columns-preview") s.max_columns_preview = true;
        else if (arg == "--hidden") config.ignore.show_hidden = true;
        else if (arg == "--unordered") config.ordered = false;
        else if (arg == "--strategy=lines") config.strategy = grep::SearchStrategy::LineTable;
        else if (arg == "--strategy=candidates") config.strategy = grep::SearchStrategy::CandidateLines;
        else if (arg == "--strategy=literal-set") config.forced_plan = grep::CandidateKind::LiteralSet;
        else if (arg == "--strategy=single-literal") config.forced_plan = grep::CandidateKind::SingleLiteral;
        else if (arg == "--strategy=line-start") config.forced_plan = grep::CandidateKind::LineStartLiteral;
        else if (arg == "--strategy=first-bytes") config.forced_plan = grep::CandidateKind::FirstByteSet;
        else if (arg == "--passthru") s.passthru = true;
        else if (arg == "--stats") s.stats = true;
        else if (arg == "--json") s.output_mode = OutputMode::JsonLines;
        else if (arg == "--stored") config.stored = true;
        else if (arg == "--decompress") config.read_options.search_compressed = config.with_read_options = true;
        else if (arg.starts_with("--encoding")) {
            uint64_t id = 0;
            if (!count(arg, "--encoding", id) || id > 255) return false;
            s.encoding = config.read_options.encoding = static_cast<uint8_t>(id);
            config.with_read_options = true;
        } else if (arg.starts_with("--pre-glob")) {
            std::optional<std::string_view> glob = value(arg, "--pre-glob");
            if (!glob) return false;
            if (glob->starts_with("!"))
                config.read_options.preprocessor_exclude.emplace_back(glob->substr(1));
            else
                config.read_options.preprocessor_include.emplace_back(*glob);
            config.with_read_options = true;
        } else if (arg.starts_with("--pre")) {
            std::optional<std::string_view> command = value(arg, "--pre");
            if (!command) return false;
            config.read_options.preprocessor.emplace(*command);
            config.with_read_options = true;
        } else if (arg.starts_with("--path-separator")) {
            s.path_separator = value(arg, "--path-separator");
            if (!s.path_separator) return false;
        } else if (arg.starts_with("--replace")) {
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
    // The word test of printed spans uses the word characters that select lines.
    s.unicode = m.unicode;
    m.pattern = *pattern;
    // Every line prints in the plain line mode only.
    if (s.passthru && s.output_mode == OutputMode::LinesWithHeadings) s.output_mode = OutputMode::PassthruLines;
    return true;
}

// What every matching line holds: the engine's needle (caseless or its
// required literal), or a literal matcher's pattern.
grep::ProbeConfig prefilterOf(const CompiledMatcher& matcher) {
    grep::ProbeConfig prefilter;
    if (!matcher.is_regex) {
        prefilter = {matcher.needle, matcher.pair, matcher.has_pair, false, !matcher.needle.empty()};
    } else if (matcher.engine && matcher.engine->needle.present) {
        const NeedleRecord& needle = matcher.engine->needle;
        prefilter = {needle.needle, needle.pair, needle.has_pair, needle.caseless, !needle.needle.empty()};
    }
    return prefilter;
}

// Literals every match holds one of.
std::vector<std::string_view> requiredLiteralsOf(const CompiledMatcher& matcher) {
    if (!matcher.is_regex) return {matcher.needle};
    const std::vector<std::string>& literals =
        matcher.engine && !matcher.is_pcre2 ? matcher.engine->literals : matcher.literals;
    return {literals.begin(), literals.end()};
}

// Searches the roots: the walker's workers search the files of directory
// roots as they accept them; any other root is searched as named, on the
// calling thread (one that is missing gets the per-file search's diagnostic).
// Returns the deferred output of an ordered walk and adds the workers'
// statistics to `totals`; `incomplete` is set when a directory could not be
// listed.
std::vector<grep::DeferredOutput> searchRoots(IoLayer& io, const GrepConfig& config, const grep::FileSearch& walk,
                                              const std::atomic<uint8_t>& stop, grep::SearchCounters& totals,
                                              bool& incomplete) {
    std::vector<grep::DeferredOutput> deferred;
    std::vector<std::string> directories;
    grep::FileSearchWorker named(walk);
    for (const std::string& root : config.roots) {
        std::error_code error;
        if (std::filesystem::is_directory(root, error)) {
            directories.push_back(root);
            continue;
        }
        std::string storage;
        std::string_view path = root;
        if (config.settings.path_separator)
            path = grep::rewritePathSeparator(storage, path, *config.settings.path_separator);
        if (stop.load() == 0)
            grep::searchListedFile(walk, named, AT_FDCWD, root, root, path, root, statFileStamp(root.c_str()));
    }
    grep::flushWorkerOutput(walk, named);
    auto gather = [&](grep::FileSearchWorker& worker) {
        for (grep::DeferredOutput& item : worker.deferred) deferred.push_back(std::move(item));
        totals.matches += worker.counters.matches;
        totals.matched_lines += worker.counters.matched_lines;
        totals.searches += worker.counters.searches;
        totals.bytes_searched += worker.counters.bytes_searched;
    };
    gather(named);
    if (directories.empty()) return deferred;

    store::WalkerOptions options;
    options.ignore = config.ignore;
    std::string cwd;
    if (Result<std::string> real = io.realPath(".")) cwd = std::move(*real);
    std::vector<store::WalkRoot> roots;
    std::vector<std::string> rule_roots;
    for (const std::string& root : directories) {
        roots.push_back({root, store::storeRootName(root, cwd)});
        rule_roots.push_back(roots.back().name.empty() ? std::string(".") : roots.back().name);
    }
    Result<IgnoreSet> set = buildIgnoreSet(io, options.ignore, std::span(rule_roots));
    if (!set) {
        incomplete = true;
        return deferred;
    }
    options.ignore_set = &*set;
    const size_t workers = store::walkWorkerCount();
    std::vector<std::unique_ptr<grep::WalkFileSearch>> actions;
    std::vector<store::WalkSearchAction*> action_list;
    for (size_t i = 0; i < workers; ++i) {
        actions.push_back(std::make_unique<grep::WalkFileSearch>(walk));
        action_list.push_back(actions.back().get());
    }
    options.search = action_list;
    options.stop = &stop;
    store::ParallelWalk result = store::runParallelWalk(options, roots, workers);
    if (skipListError() != Error::None) endOnRefusedCharter();
    incomplete = result.incomplete;
    for (const std::unique_ptr<grep::WalkFileSearch>& action : actions) gather(action->worker());
    return deferred;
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
    // The state's shard, when it belongs to this tree, as the library's store takes it.
    store::ShardView shard;
    if (config.stored && store::treeVerdict() == store::TreeVerdict::Matches)
        if (const char* path = store::stateFilePath(store::StateFile::ContentShard)) shard = store::openShard(path);

    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> walk_error{0};
    std::atomic<uint8_t> had_error{0};
    config.read_options.had_error = &had_error;
    grep::OutputSink sink;
    sink.stop = &stop;
    sink.blank_line_between = config.settings.heading && config.with_filename;
    // As grep: context groups of different files are separated too. Count
    // and path lines hold no groups.
    const OutputMode mode = config.settings.output_mode;
    sink.separator_between = (config.settings.before_context != 0 || config.settings.after_context != 0) &&
                             (mode == OutputMode::LinesWithHeadings || mode == OutputMode::PassthruLines);

    grep::FileSearch walk;
    walk.search.settings = &config.settings;
    walk.search.matcher = &*matcher;
    walk.search.links = &runState.link_config;
    walk.search.with_filename = config.with_filename;
    walk.search.color = config.color;
    walk.search.binary_detection = !config.binary_as_text;
    walk.search.strategy = config.strategy;
    walk.search.forced_kind = config.forced_plan;
    walk.search.prefilter = prefilterOf(*matcher);
    const std::vector<std::string_view> required = requiredLiteralsOf(*matcher);
    walk.search.required_literals = required;
    walk.search.sink = &sink;
    walk.read_options = config.with_read_options ? &config.read_options : nullptr;
    walk.sink = &sink;
    walk.ordered_output = config.ordered;
    walk.walk_error = &walk_error;
    walk.stored_content = config.stored ? &shard : nullptr;

    grep::SearchCounters totals;
    bool incomplete = false;
    std::vector<grep::DeferredOutput> deferred = searchRoots(io, config, walk, stop, totals, incomplete);
    // In the order of the walked paths, not of their printed form.
    std::stable_sort(deferred.begin(), deferred.end(), [](const grep::DeferredOutput& a, const grep::DeferredOutput& b) {
        return libface::pathOrderLess(a.path, b.path);
    });
    for (const grep::DeferredOutput& item : deferred) grep::writeFileOutput(sink, item.kind, item.output, item.exempt);
    if (incomplete) std::fputs("prask-probe: some files could not be listed\n", stderr);
    if (config.settings.stats) {
        std::fprintf(stderr, "stats: matches=%llu matched_lines=%llu searches=%llu bytes_searched=%llu\n",
                     static_cast<unsigned long long>(totals.matches),
                     static_cast<unsigned long long>(totals.matched_lines),
                     static_cast<unsigned long long>(totals.searches),
                     static_cast<unsigned long long>(totals.bytes_searched));
    }
    finishOutput();
    if (incomplete || walk_error.load() != 0 || had_error.load() != 0) exitProcess(2);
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

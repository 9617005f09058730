// "store search [--include G]... [--exclude G]... [--type G]... [--prefix P]...
// [--class C]... [--fixed] [--i] [--ww] [--indexed] PATTERN [ROOT...]":
// opens the index over the roots and runs one query with those path filters
// as a search entry runs it (snapshot, scope check, matcher, file selection,
// line scan). Prints every reported line as grep -rn does, "PATH:N:LINE";
// with --indexed the indexed query's answer, "1" or "0". A refused query
// prints "refused". C is "source", "documentation" or "data" (include
// classes). Errors as the front end prints them, status 2. Run inside the
// front end so that the walks' diagnostics reach standard error as in a run.
#include <array>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "front/process.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "libface/query/indexed_query.h"
#include "libface/query/query_run.h"
#include "probe/probe.h"
#include "store/query_config.h"
#include "store/state/engine_state.h"

namespace prask::probe {
namespace {

constexpr const char* kUsage =
    "usage: prask-probe store search [--include G]... [--exclude G]... [--type G]... [--prefix P]... "
    "[--class C]... [--fixed] [--i] [--ww] [--indexed] PATTERN [ROOT...]\n";

struct SearchWords {
    store::QueryConfig query;  // views into the words
    std::vector<std::string_view> roots;
};

std::optional<uint8_t> classBit(std::string_view name) {
    if (name == "source") return 1;
    if (name == "documentation") return 2;
    if (name == "data") return 4;
    return std::nullopt;
}

// Options come before the pattern; "--" ends them.
std::optional<SearchWords> parseSearchWords(std::span<const std::string_view> words) {
    SearchWords parsed;
    store::QueryConfig& query = parsed.query;
    size_t i = 0;
    for (; i < words.size() && words[i].starts_with("--"); ++i) {
        const std::string_view word = words[i];
        if (word == "--") {
            ++i;
            break;
        }
        if (word == "--fixed") {
            query.fixed_strings = true;
        } else if (word == "--i") {
            query.ignore_case = true;
        } else if (word == "--ww") {
            query.whole_word = true;
        } else if (word == "--indexed") {
            query.indexed_query = true;
        } else {
            if (i + 1 == words.size()) return std::nullopt;
            const std::string_view value = words[++i];
            if (word == "--include") query.include_globs.push_back(value);
            else if (word == "--exclude") query.exclude_globs.push_back(value);
            else if (word == "--type") query.type_globs.push_back(value);
            else if (word == "--prefix") query.path_prefixes.push_back(value);
            else if (word == "--class" && classBit(value)) query.includeClasses |= *classBit(value);
            else return std::nullopt;
        }
    }
    if (i == words.size()) return std::nullopt;
    query.pattern = words[i];
    parsed.roots.assign(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, words.end());
    return parsed;
}

// Each reported line as grep -rn prints it.
class GrepLines final : public libface::LineConsumer {
public:
    bool take(const libface::ReportedLine& line) override {
        text.append(line.path).append(":").append(std::to_string(line.number)).append(":");
        text.append(line.line).push_back('\n');
        return true;
    }
    std::string text;
};

Error searchVerb(IoLayer&, std::span<const std::string_view> args) {
    std::optional<SearchWords> words = parseSearchWords(args);
    if (!words) return Error::Unexpected;  // the words were checked before the front end ran
    const std::vector<std::string> roots(words->roots.begin(), words->roots.end());
    auto opened = store::openStore(roots);
    if (!opened) endOnRefusedCharter();
    if (!opened) return opened.error();
    store::EngineState& state = **opened;
    std::string out;
    if (words->query.indexed_query) {
        Result<libface::IndexedAnswer> answer = libface::runIndexedQuery(state, words->query);
        if (!answer) return answer.error();
        out = *answer == libface::IndexedAnswer::Refused ? "refused\n"
              : *answer == libface::IndexedAnswer::Found ? "1\n"
                                                          : "0\n";
    } else {
        GrepLines lines;
        Result<libface::QueryStatus> status = libface::runQuery(state, words->query, {}, lines);
        if (!status) return status.error();
        out = *status == libface::QueryStatus::Refused ? std::string("refused\n") : std::move(lines.text);
    }
    writeStdout(out);
    finishOutput();
    return Error::None;
}

constexpr std::array kVerbs{
    VerbSpec{.name = "search", .summary = "search the index with path filters",
             .usage = "[--include G]... [--exclude G]... [--type G]... [--prefix P]... [--class C]... [--fixed] "
                      "[--i] [--ww] [--indexed] PATTERN [ROOT...]",
             .run = searchVerb},
};

constexpr std::array kExits{ExitStatusEntry{"ok", 0}};

constexpr VerbTable kSearchVerbs{kVerbs, {}, kExits};

}  // namespace

int runStoreSearch(int argc, char** argv, char** envp) {
    const std::vector<std::string_view> args(argv + 2, argv + argc);
    if (!parseSearchWords(args)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return runProcess(argc, argv, envp, kSearchVerbs);
}

}  // namespace prask::probe

/*
 * Tells whether a buffer holds a match without locating it. probeHasMatch judges a file's first
 * chunk and returns how many bytes it covered along with the answer, using plain literal search
 * where the setup calls that exact and the matcher otherwise. probeLiteralsParallel looks for
 * literals in a buffer of any size, cutting a large one into overlapping parts that run as
 * parallel tasks and stop early through one shared flag.
 */
#include "libface/grep/search/buffer_probes.h"

#include <algorithm>
#include <atomic>
#include <memory_resource>
#include <vector>

#include "common/processor_count.h"
#include "libface/grep/search/binary_detection.h"
#include "search/match_entry.h"
#include "search/substring.h"
#include "system/parallel_tasks.h"

namespace prask::grep {
namespace {

bool holdsNeedle(const ProbeConfig& probe, std::string_view bytes) {
    if (probe.caseless) return findSubstringNoCase(bytes, 0, probe.needle).has_value();
    if (probe.use_pair) return findSubstringWithPair(bytes, 0, probe.needle, probe.pair_plan).has_value();
    return findSubstring(bytes, 0, probe.needle).has_value();
}

// `made` is set before the attempt, so a failed creation is not retried and later calls get null
// as well. The pointer refers into `scratch` and must not outlive it.
SearchScratch* probeScratch(const CompiledMatcher& matcher, ProbeScratch& scratch) {
    if (!scratch.made) {
        scratch.made = true;
        Result<SearchScratch> made = createScratch(std::pmr::new_delete_resource(), matcher);
        if (made) scratch.scratch.emplace(std::move(*made));
    }
    return scratch.scratch ? &*scratch.scratch : nullptr;
}

bool probeLiteralWindow(std::string_view window, std::span<const std::string_view> literals, bool caseless,
                        std::optional<BytePair> pair_plan) {
    // Only the first literal is looked for here, so a caseless caller must pass exactly one. The
    // span must not be empty; probeLiteralsParallel returns before this point when it is.
    if (caseless) return findSubstringNoCase(window, 0, literals.front()).has_value();
    if (pair_plan && literals.size() == 1)
        return findSubstringWithPair(window, 0, literals.front(), *pair_plan).has_value();
    return containsAnyLiteral(window, literals);
}

// `bytes` views the caller's buffer and already includes the reach into the next part.
struct ProbePart {
    std::string_view bytes;
    uint64_t overlap = 0;
};

// 1 MiB windows, each reaching `overlap` bytes into the next so that a
// literal across a window's end is seen whole; the shared flag stops the
// other parts at their next window.
void probePart(const ProbePart& part, std::span<const std::string_view> literals, bool caseless,
               std::optional<BytePair> pair_plan, std::atomic<bool>& found) {
    // Relaxed order is enough: the flag carries no other data, and a late view of it costs only an
    // extra window.
    for (uint64_t offset = 0; offset < part.bytes.size() && !found.load(std::memory_order_relaxed);
         offset += kProbeWindowBytes) {
        // substr cuts the window at the part's end. With a longest literal of 5 bytes the overlap
        // is 4, just enough for one that starts on the window's last own byte.
        std::string_view window = part.bytes.substr(offset, kProbeWindowBytes + part.overlap);
        if (probeLiteralWindow(window, literals, caseless, pair_plan)) {
            found.store(true, std::memory_order_relaxed);
            return;
        }
    }
}

}  // namespace

ProbeResult probeHasMatch(const ProbeSetup& setup, ProbeScratch& scratch, std::string_view chunk) {
    const SearchSettings& settings = *setup.settings;
    // Under these a file is listed by other lines than those with a match.
    if (settings.invert_match || settings.word || settings.crlf || settings.null_data) return {};
    uint64_t skipped = 0;
    // The byte order mark is not searched but still counts as covered, so the returned length is
    // measured from the start of the original chunk.
    if (chunk.size() >= 3 && chunk.starts_with("\xEF\xBB\xBF") && settings.encoding != 1) {
        skipped = 3;
        chunk.remove_prefix(3);
    }
    bool whole = searchesWholeBuffer(*setup.matcher, settings);
    if (!whole) {
        // The last line may go on past the chunk, so only complete lines are judged: "ab\ncd" is
        // cut to "ab\n" and 3 bytes are covered, or 6 after a byte order mark. Without a line feed
        // there is nothing to judge.
        size_t last_newline = chunk.rfind('\n');
        if (last_newline == std::string_view::npos) return {};
        chunk = chunk.substr(0, last_newline + 1);
    }
    ProbeResult result{skipped + chunk.size(), false};
    if (setup.probe_exact) {
        // A hit on the needle settles the answer; a miss, or no needle, falls through to the
        // required literals.
        if (setup.probe.present && holdsNeedle(setup.probe, chunk)) {
            result.found = true;
        } else {
            std::vector<std::string_view> literals(setup.required_literals.begin(), setup.required_literals.end());
            result.found = containsAnyLiteral(chunk, literals);
        }
        return result;
    }
    SearchScratch* search = probeScratch(*setup.matcher, scratch);
    if (search == nullptr) return result;
    if (settings.multi_line)
        result.found = !setup.matcher->is_pcre2 && isMatchWholeBuffer(*setup.matcher, *search, chunk);
    else if (!setup.matcher->is_regex)
        result.found = containsMatch(*setup.matcher, chunk, *search);  // a literal lies inside one line
    else
        result.found = containsMatchByLine(*setup.matcher, *search, chunk);
    return result;
}

// An empty buffer never matches, even for a pattern that accepts the empty string.
bool isMatchWholeBuffer(const CompiledMatcher& matcher, SearchScratch& scratch, std::string_view buffer) {
    if (buffer.empty()) return false;
    return containsMatch(matcher, buffer, scratch);
}

bool containsAnyLiteral(std::string_view buffer, std::span<const std::string_view> literals) {
    // Empty literals are looked for first, so that they answer without a scan of the buffer. An
    // empty list gives false.
    for (std::string_view literal : literals)
        if (literal.empty()) return true;
    for (std::string_view literal : literals)
        if (findSubstring(buffer, 0, literal)) return true;
    return false;
}

// Only a literal with a line feed in it, searched under crlf, leaves the question open when it is
// not found.
bool absenceProvesNoMatch(const SearchSettings& settings, std::string_view literal) {
    return !settings.crlf || literal.find('\n') == std::string_view::npos;
}

bool probeLiteralsParallel(std::string_view buffer, std::span<const std::string_view> literals, bool caseless,
                           std::optional<BytePair> pair_plan) {
    if (literals.empty()) return false;
    if (buffer.size() < kParallelProbeBytes) return probeLiteralWindow(buffer, literals, caseless, pair_plan);
    uint64_t longest = 0;
    for (std::string_view literal : literals) {
        if (literal.empty()) return true;
        longest = std::max<uint64_t>(longest, literal.size());
    }
    // Cannot wrap below zero: the list is not empty and the loop has returned on any empty
    // literal.
    uint64_t overlap = longest - 1;
    // A buffer of 3.5 times kParallelProbeBytes gives 4 parts on 8 processors but 2 on 2; on a
    // single processor it is searched right here.
    uint64_t parts = std::min<uint64_t>(buffer.size() / kParallelProbeBytes + 1, processorCount());
    if (parts < 2) return probeLiteralWindow(buffer, literals, caseless, pair_plan);
    // Part i covers [i*S, (i+1)*S + overlap); the last runs to the end, so
    // every byte lies in a part and every literal lies whole in one.
    uint64_t size = buffer.size() / parts;
    std::vector<ProbePart> pieces;
    for (uint64_t i = 0; i < parts; ++i) {
        // With 100 bytes, 3 parts and an overlap of 4, size is 33 and the parts are [0, 37), [33,
        // 70) and [66, 100); the last takes the remainder of the division.
        uint64_t start = i * size;
        uint64_t end = i + 1 == parts ? buffer.size() : std::min<uint64_t>(buffer.size(), (i + 1) * size + overlap);
        pieces.push_back({buffer.substr(start, end - start), overlap});
    }
    std::atomic<bool> found{false};
    // A part whose thread cannot be started runs on another; what a part
    // throws comes back here once all are joined.
    runParallelTasks(pieces.size(), pieces.size(),
                     [&](size_t i) { probePart(pieces[i], literals, caseless, pair_plan, found); });
    return found.load();
}

}  // namespace prask::grep

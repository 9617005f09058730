// Twin search, span classes and enclosing units over arbitrary bytes: giving
// up on a text early never changes the distance the whole sketches give,
// where a seed phrase last ends is where it last occurs, the
// lexer's plain runs class bytes as stepping over each byte does, and the
// unit of every line start is a range of the body.
//
// Byte 0 places the split between seed and candidate, byte 1 the limit.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "impact/lexer/lexer.h"
#include "impact/neighbours/twin_sketch.h"
#include "impact/units/enclosing_unit.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 2, size - 2);
    const size_t split = bytes.size() * data[0] / 255;
    const std::string_view seed_text = bytes.substr(0, split);
    const std::string_view candidate = bytes.substr(split);
    const double limit = data[1] / 255.0;

    prask::Result<prask::SeedSketch> seed = prask::sketchSeed(seed_text);
    prask::Result<prask::PhraseSketch> whole = prask::sketchPhrases(candidate);
    check(seed.has_value() && whole.has_value());
    static prask::PhraseEnds ends;  // kept from input to input, as a worker keeps it
    // Sketches too small to share text of some length are no twins.
    const bool sized = seed->sketch.count >= prask::kLeastTwinHashes && whole->count >= prask::kLeastTwinHashes;
    const std::optional<double> distance =
        sized ? prask::sketchDistance(seed->sketch, *whole) : std::optional<double>{};
    for (const double max : {limit, distance.value_or(limit)}) {
        prask::Result<std::optional<double>> near = prask::distanceWithin(*seed, candidate, max, ends);
        check(near.has_value());
        check(*near == (distance && *distance <= max ? distance : std::nullopt));
    }
    ends.mark(*seed, candidate);
    for (size_t i = 0; i < seed->phrases.size(); ++i) {
        const size_t last = candidate.rfind(seed->phrases[i]);
        check(ends.latestEnd(i) == (last == std::string_view::npos ? 0 : last + seed->phrases[i].size()));
    }

    std::vector<prask::SpanClass> classes(candidate.size()), stepped(candidate.size());
    prask::classifySpans(candidate, classes);
    prask::Lexer lexer;
    for (uint64_t i = 0; i < candidate.size(); ++i) {
        const uint64_t first = i;
        const prask::SpanClass span = prask::stepLexer(candidate, i, lexer);
        for (uint64_t j = first; j <= i; ++j) stepped[j] = span;
    }
    check(classes == stepped);

    prask::Result<prask::EnclosingUnits> units = prask::EnclosingUnits::build(candidate);
    check(units.has_value());
    for (size_t at = 0; at <= candidate.size(); at = candidate.find('\n', at) + 1) {
        const std::optional<prask::UnitRange> unit = units->find(at);
        check(!unit || (unit->start <= at && unit->end <= candidate.size() && unit->start < unit->end));
        if (at == candidate.size() || candidate.find('\n', at) == std::string_view::npos) break;
    }
    return 0;
}

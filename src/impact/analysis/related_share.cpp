/*
 * Runs one worker's loop of the shared pass: claim a batch of positions, read each wanted file
 * once, and give its body to the name, call and twin searches that need it. Workers share the
 * batch counter, the first error and the result vectors; screens and scratch memory belong to each
 * call. Results are stored by document index, so the order of the workers does not matter.
 */
#include "impact/analysis/related_share.h"

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <utility>

#include "common/elapsed_clock.h"
#include "common/reused_block.h"
#include "impact/analysis/report_limits.h"
#include "impact/languages/language_profile.h"

namespace prask {

void RelatedShare::searchFiles(BodyAccess& bodies) {
    try {
        ReusedBlock memory;
        PhraseEnds ends;
        // Screens of the second hop's calls and of the seed's names,
        // each built at the first file that needs it. (One screen over
        // both reads a file once, but a screen of many more patterns is
        // slower than two.)
        std::unique_ptr<PatternScreen> calls_screen, names_screen;
        std::vector<bool> occurs;
        FileSearchScratch names_scratch;
        // Each step's time goes to the part it served.
        std::array<double, kParts> spent{};
        double lap_start = timed ? ThreadClock::now() : 0.0;
        // Charges the time since the previous lap to `part` and restarts from now, so each step
        // must lap right after its work.
        auto lap = [&](Part part) {
            if (!timed) return;
            const double now = ThreadClock::now();
            spent[part] += now - lap_start;
            lap_start = now;
        };
        auto built = [&](std::unique_ptr<PatternScreen>& screen, const std::vector<std::string>& patterns) {
            if (!screen) {
                auto made = build_screen(patterns);
                if (!made) return made.error();
                screen = std::move(*made);
            }
            return Error::None;
        };
        // The atomic add gives each batch to one worker. With 40 paths the claims start at 0, 16
        // and 32, the last cut to 8 files, and a claim of 48 ends the loop. A failure moves the
        // counter to the end, so other workers finish the batch in hand and claim no more.
        for (size_t begin; (begin = next.fetch_add(kBatch, std::memory_order_relaxed)) < paths.size();) {
            for (size_t position = begin; position < std::min(begin + kBatch, paths.size()); ++position) {
                const uint32_t index = order.empty() ? static_cast<uint32_t>(position) : order[position];
                const size_t document = index;
                // The sketch is tested first because `twin_candidates` is empty without one.
                const bool twin = seed_sketch && twin_candidates[document];
                const bool call = ripple && ripple->searches(index, paths[document]);
                // Compares the position, not the document: the candidates stand at the front of
                // `order`.
                const bool names = dependencies && position < dependencies->candidates();
                if (!twin && !call && !names) continue;
                const std::string_view body = bodies.body(index);
                lap(kReads);
                // Stands before the empty-body check, so a candidate with an empty body is still
                // passed to the dependency search.
                if (names) {
                    if (Error error = built(names_screen, dependencies->patterns()); error != Error::None) {
                        return fail(error);
                    }
                    dependencies->search(position, *names_screen, body, profileOf(paths[document]), names_scratch);
                    lap(kDependencies);
                }
                if (body.empty()) continue;
                if (call) {
                    if (Error error = built(calls_screen, ripple->patterns()); error != Error::None) return fail(error);
                    first_calls[document] = ripple->firstCall(*calls_screen, occurs, body, paths[document]);
                    lap(kRipple);
                }
                if (twin) {
                    const Result<std::optional<double>> distance =
                        distanceWithin(*seed_sketch, body, kTwinThreshold, ends, &memory);
                    // An error or a distance beyond the threshold leaves the slot at `kNoTwin`.
                    if (distance && *distance) distances[document] = **distance;
                    lap(kTwins);
                }
            }
        }
        lap(kReads);
        for (size_t part = 0; part < kParts; ++part) part_ms[part].fetch_add(spent[part], std::memory_order_relaxed);
    } catch (const std::bad_alloc&) {
        fail(Error::OutOfMemory);
    }
}

}  // namespace prask

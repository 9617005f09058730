// Screens that workers take side by side over one compiled muster each: every
// screen answers as a screen built alone over the same list, from any thread,
// and a list that cannot be compiled fails every asker.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "impact/dependencies/muster_screen.h"

namespace prask::test {
namespace {

// The expected answers come first, on one thread. Then eight threads ask one shared object for
// both lists, half of them in the opposite order, so first requests for either list can overlap.
TEST(SharedMusterScreens, EachWorkersScreenAnswersAsOneBuiltAlone) {
    const std::vector<std::string> names = {"\\bkfree\\b", "\\bspin_lock\\b", "\\bdev_pm_ops\\b", "\\bNULL\\b"};
    const std::vector<std::string> calls = {"\\brelease\\s*\\(", "\\bprobe\\s*\\("};
    // Joined at random, these make matches and near misses: "kfree" then " " satisfies \bkfree\b,
    // while "kfree" then "_" or "x" does not, because the word runs on. "release", " ", "("
    // exercises the \s* before the bracket.
    const std::vector<std::string_view> pieces = {"kfree", "spin_lock", "dev_pm_ops", "NULL", "release", "probe",
                                                  "(",     " ",         "_",          "x",    "\n",      "kfre"};
    std::mt19937 random(17);
    std::vector<std::string> texts(400);
    for (std::string& text : texts) {
        // The count is drawn once per text, from 0 to 30, so a text may also be empty.
        for (int i = std::uniform_int_distribution<int>(0, 30)(random); i > 0; --i) {
            text += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
        }
    }
    auto expected = [&](const std::vector<std::string>& list) {
        auto alone = buildMusterScreen(list);
        EXPECT_TRUE(alone.has_value());
        std::vector<std::vector<bool>> answers(texts.size());
        for (size_t i = 0; i < texts.size(); ++i) (*alone)->whichOccur(texts[i], answers[i]);
        return answers;
    };
    // Finished before the first thread starts and only read afterwards, so the workers share these
    // without a lock.
    const std::vector<std::vector<bool>> for_names = expected(names), for_calls = expected(calls);

    SharedMusterScreens shared;
    std::vector<std::thread> workers;
    // One int per worker: each thread writes its own element only, so the counts need no lock
    // either.
    std::vector<int> mismatches(8, 0);
    for (int worker = 0; worker < 8; ++worker) {
        // The worker number is copied because the loop changes it while threads run; the rest is
        // held by reference and outlives them through the joins below.
        workers.emplace_back([&, worker] {
            const bool names_first = worker % 2 == 0;
            for (const std::vector<std::string>* list : {names_first ? &names : &calls, names_first ? &calls : &names}) {
                auto screen = shared.screen(*list);
                if (!screen) {
                    ++mismatches[worker];
                    continue;
                }
                const auto& answers = list == &names ? for_names : for_calls;
                // Reused for each text, so whichOccur has to replace the previous answers; a
                // leftover would count as a mismatch.
                std::vector<bool> occurs;
                for (size_t i = 0; i < texts.size(); ++i) {
                    (*screen)->whichOccur(texts[i], occurs);
                    mismatches[worker] += occurs != answers[i];
                }
            }
        });
    }
    for (std::thread& worker : workers) worker.join();
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

TEST(SharedMusterScreens, AListThatCannotBeCompiledFailsEveryAsker) {
    const std::vector<std::string> broken = {"\\bfine\\b", "(unclosed"};
    SharedMusterScreens shared;
    const auto alone = buildMusterScreen(broken);
    ASSERT_FALSE(alone.has_value());
    // The second ask comes after a failure has already been seen and must report the same error,
    // neither success nor a different one.
    for (int ask = 0; ask < 2; ++ask) {
        const auto screen = shared.screen(broken);
        ASSERT_FALSE(screen.has_value());
        EXPECT_EQ(screen.error(), alone.error());
    }
    // Asked of the same object after the failures: one bad list must not spoil another that shares
    // a pattern with it.
    const std::vector<std::string> good = {"\\bfine\\b"};
    EXPECT_TRUE(shared.screen(good).has_value());
}

}  // namespace
}  // namespace prask::test

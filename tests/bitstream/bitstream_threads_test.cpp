// One program run by several threads at once on their own buffers; also built
// under ThreadSanitizer (see CMakeLists.txt).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bitstream/bitstream_runner.h"
#include "bitstream/random_program.h"
#include "bitstream/reference_evaluator.h"

namespace prask {
namespace {

// The reference computes the expected answers on the main thread before any worker starts, so the
// workers share only inputs they read and write to separate answers.
TEST(BitstreamThreads, SharedProgramAnswersAsAlone) {
    std::mt19937_64 rng(99);
    for (int round = 0; round < 4; ++round) {
        const BitstreamProgram program = test::randomProgram(rng);
        const auto members = test::classMembers(program);
        std::vector<std::string> texts;
        std::vector<bool> expected;
        for (int i = 0; i < 16; ++i) {
            texts.push_back(test::biasedText(rng, members, test::uniform(rng, 0, 3000)));
            expected.push_back(test::referenceMatches(program, texts.back()));
        }
        // Ints rather than a vector of bool, whose neighbouring elements can share a word, so
        // threads writing different indexes do not race; -1 means not run yet.
        std::vector<int> answers(texts.size(), -1);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] {
                // Thread 1 takes texts 1, 5, 9 and 13, so each index has a single writer.
                for (size_t i = t; i < texts.size(); i += 4) {
                    for (int repeat = 0; repeat < 20; ++repeat) {
                        bool matched = runBitstreamProgram(program, texts[i].data(), texts[i].size());
                        if (repeat == 0) answers[i] = matched;
                        // Once -2 is stored it stays, since no later 0 or 1 equals it, and the
                        // final comparison fails.
                        if (answers[i] != matched) answers[i] = -2;
                    }
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(answers[i], expected[i] ? 1 : 0) << round << " " << i;
    }
}

}  // namespace
}  // namespace prask

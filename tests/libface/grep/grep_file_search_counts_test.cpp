// What the per-file search leaves in counters rather than in output: binary
// files passed over by the files-without-match mode, and empty files counted
// as searched with statistics on. Files are opened relative to a directory
// descriptor, as the walker opens them.
#include <fcntl.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "common/unique_fd.h"
#include "libface/grep/file_search.h"
#include "pattern/matcher_builder.h"
#include "support/temp_dir.h"

namespace prask::grep {
namespace {

using namespace std::string_literals;

// One walk over `dir` with the pattern foo, its output queued in order.
struct Walk {
    explicit Walk(OutputMode mode, bool stats = false) : dir(::open(files.str().c_str(), O_RDONLY | O_DIRECTORY)) {
        Result<CompiledMatcher> built = buildMatcher(MatcherOptions{.pattern = "foo"});
        if (built) matcher = std::move(*built);
        settings.output_mode = mode;
        settings.stats = stats;
        sink.stop = &stop;
        walk.search.settings = &settings;
        walk.search.matcher = &matcher;
        walk.sink = &sink;
        walk.ordered_output = true;
        walk.walk_error = &walk_error;
    }

    void search(FileSearchWorker& worker, const std::string& name) {
        searchFileAtPath(walk, worker, dir.get(), name, name, name);
    }

    test::TempDir files;
    UniqueFd dir;
    SearchSettings settings;
    CompiledMatcher matcher;
    std::atomic<uint8_t> stop{0};
    std::atomic<uint8_t> walk_error{0};
    OutputSink sink;
    FileSearch walk;
};

TEST(FileSearchCounts, BinaryFilesPrintNothingAndCountOnlyWhenListingFilesWithoutAMatch) {
    for (OutputMode mode : {OutputMode::LinesWithHeadings, OutputMode::FilesWithMatch, OutputMode::FilesWithoutMatch,
                            OutputMode::CountLines, OutputMode::CountMatches}) {
        Walk walk(mode);
        walk.files.write("bin.dat", "foo\0foo\n"s);
        FileSearchWorker worker(walk.walk);
        walk.search(worker, "bin.dat");
        EXPECT_TRUE(worker.deferred.empty()) << int(mode);
        EXPECT_EQ(walk.sink.files_passed_over, mode == OutputMode::FilesWithoutMatch ? 1u : 0u) << int(mode);
        EXPECT_EQ(walk.walk_error.load(), 0);
    }
}

TEST(FileSearchCounts, EmptyFilesCountAsSearchedWithStatisticsOn) {
    for (bool stats : {false, true}) {
        Walk walk(OutputMode::FilesWithoutMatch, stats);
        walk.files.write("empty.txt", "");
        walk.files.write("mark.txt", "\xEF\xBB\xBF");
        FileSearchWorker worker(walk.walk);
        walk.search(worker, "empty.txt");
        walk.search(worker, "mark.txt");
        EXPECT_EQ(worker.counters.searches, stats ? 2u : 0u);
        ASSERT_EQ(worker.deferred.size(), 2u);
        EXPECT_EQ(worker.deferred[0].output, "empty.txt\n");
        EXPECT_EQ(worker.deferred[1].output, "mark.txt\n");
    }
}

TEST(FileSearchCounts, AFileThatCannotBeOpenedSetsTheWalkError) {
    Walk walk(OutputMode::LinesWithHeadings);
    FileSearchWorker worker(walk.walk);
    walk.search(worker, "missing.txt");
    EXPECT_EQ(walk.walk_error.load(), 1);
    EXPECT_TRUE(worker.deferred.empty());
}

}  // namespace
}  // namespace prask::grep

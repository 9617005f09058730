#include "store/walks/rooted_open.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace prask::store {
namespace {

// Which walked paths open, by the roots the walk had: links below a root are
// never followed, a root itself (a directory or a file) is taken as given.
TEST(RootedOpener, FollowsNoLinkBelowARoot) {
    test::TempDir dir;
    dir.write("t/a.txt", "a");
    dir.write("t/d/b.txt", "b");
    dir.write("secret.txt", "secret");
    dir.write("out/c.txt", "c");
    std::filesystem::create_symlink("../secret.txt", dir.path() / "t/flink");
    std::filesystem::create_symlink("../out", dir.path() / "t/dlink");
    std::filesystem::create_symlink("t", dir.path() / "rootlink");
    const test::ScopedCwd cwd(dir.path());
    const std::string absolute = std::filesystem::canonical(dir.path() / "t").string();
    struct Case {
        std::vector<std::string> roots;
        std::string path;
        bool opens;
    };
    const Case cases[] = {
        {{"t"}, "t/a.txt", true},
        {{"t"}, "t/d/b.txt", true},
        {{"t"}, "t/flink", false},
        {{"t"}, "t/dlink/c.txt", false},
        {{"t/"}, "t/d/b.txt", true},
        {{"rootlink"}, "rootlink/a.txt", true},
        {{"rootlink"}, "rootlink/flink", false},
        {{"rootlink"}, "rootlink/dlink/c.txt", false},
        {{"."}, "./t/d/b.txt", true},
        {{"."}, "./t/dlink/c.txt", false},
        {{}, "t/a.txt", true},
        {{}, "t/dlink/c.txt", false},
        {{"t/flink"}, "t/flink", true},
        {{absolute}, "t/a.txt", true},
        {{absolute}, "t/flink", false},
        {{"t", "t/d"}, "t/d/b.txt", true},
    };
    for (const Case& c : cases) {
        const RootedOpener opener(c.roots);
        EXPECT_EQ(static_cast<bool>(opener.open(c.path)), c.opens)
            << c.path << " under " << (c.roots.empty() ? "no root" : c.roots.front());
    }
}

}  // namespace
}  // namespace prask::store

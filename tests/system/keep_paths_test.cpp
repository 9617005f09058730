// Where the keep client looks for the daemon, and the tree file check.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"
#include "system/env_map.h"
#include "system/keep_paths.h"

namespace prask::test {
namespace {

// Pins the order of choice: ZODE_SESSION_SOCK wins whenever it is set, and even its empty value is
// returned as it is. ZODE_DIR comes next and loses its trailing slashes; if nothing is left, as
// with "" or "//", the default .zode applies.
TEST(KeepPaths, SocketPathFromTheEnvironment) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> env;
        std::string socket;
    };
    // The default is a relative path, so the cases run in a fresh directory that has a .zode
    // folder. The declaration order matters: cwd is destroyed first and leaves the directory
    // before dir removes it.
    TempDir dir;
    dir.mkdir(".zode");
    ScopedCwd cwd(dir.path());
    const Case cases[] = {
        {{}, ".zode/dider.sock"},
        {{{"ZODE_DIR", "/tmp/x/"}}, "/tmp/x/dider.sock"},
        {{{"ZODE_DIR", "/tmp/x//"}}, "/tmp/x/dider.sock"},
        {{{"ZODE_DIR", "rel"}}, "rel/dider.sock"},
        {{{"ZODE_DIR", ""}}, ".zode/dider.sock"},
        {{{"ZODE_DIR", "//"}}, ".zode/dider.sock"},
        {{{"ZODE_SESSION_SOCK", "/run/s.sock"}, {"ZODE_DIR", "/tmp/x"}}, "/run/s.sock"},
        {{{"ZODE_SESSION_SOCK", ""}}, ""},
    };
    for (const Case& c : cases) {
        EnvMap env;
        for (const auto& [name, value] : c.env) env.set(name, value);
        EXPECT_EQ(keepSocketPath(env), c.socket);
    }
}

TEST(KeepPaths, TreePathBesideTheSocket) {
    // The last component gets a dot in front and .tree behind, and the directory stays the same.
    EXPECT_EQ(keepTreePath(".zode/dider.sock"), ".zode/.dider.sock.tree");
    EXPECT_EQ(keepTreePath("/tmp/x/dider.sock"), "/tmp/x/.dider.sock.tree");
    EXPECT_EQ(keepTreePath("s.sock"), ".s.sock.tree");
    EXPECT_EQ(keepTreePath(""), "..tree");
    // With a trailing slash the expected name lands beside b, in /a, and not inside /a/b.
    EXPECT_EQ(keepTreePath("/a/b/"), "/a/b.b.tree");
}

TEST(KeepPaths, TreeFileContent) {
    TempDir dir;
    const std::string expected = "/src/app";
    struct Case {
        std::string content;
        bool equal;
    };
    // Newlines at the end are ignored, but a carriage return or an extra slash makes the content
    // differ. The expected path has 8 bytes, so 4088 newlines fill exactly 4096 and "more" is
    // never seen; with 4087 its first letter is byte 4096 and breaks the match.
    const Case cases[] = {
        {"/src/app", true},       {"/src/app\n", true},  {"/src/app\n\n\n", true}, {"/src/app\r\n", false},
        {"/src/app/\n", false},   {"/src/ap", false},    {"", false},
        // Only the first 4096 bytes are read.
        {"/src/app" + std::string(4088, '\n') + "more", true},
        {"/src/app" + std::string(4087, '\n') + "more", false},
    };
    for (const Case& c : cases) {
        std::string path = dir.write("tree", c.content).string();
        // PrintToString makes the newlines visible on failure, and the cut to 16 bytes keeps the
        // long cases readable.
        EXPECT_EQ(fileContentEquals(path.c_str(), expected), c.equal) << testing::PrintToString(c.content.substr(0, 16));
    }
    // Comparing with the empty string separates an empty file, which is equal, from a path that
    // yields no content at all, which is not.
    EXPECT_TRUE(fileContentEquals(dir.write("empty", "").c_str(), ""));
    EXPECT_FALSE(fileContentEquals((dir.path() / "missing").c_str(), ""));
    // Only regular files count, and none of them may hold the caller up.
    EXPECT_FALSE(fileContentEquals(dir.mkdir("folder").c_str(), ""));
    // Nothing ever opens the fifo for writing, so a plain blocking open for reading would hang the
    // test here.
    std::string fifo = (dir.path() / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(fileContentEquals(fifo.c_str(), ""));
}

}  // namespace
}  // namespace prask::test

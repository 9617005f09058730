// git is the oracle for its own index: the paths read from the index file of
// a repository equal what `git ls-files --stage` lists as regular files, in
// every format version git writes and with either object format.
#include "corpus/git_index.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask {
namespace {

constexpr const char* kGit = "/usr/bin/git";

std::string readBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class GitIndex : public ::testing::Test {
protected:
    void SetUp() override {
        if (::access(kGit, X_OK) != 0) GTEST_SKIP() << "git is not installed";
    }

    test::ProgramResult git(const std::vector<std::string>& args) const {
        return test::runProgram(kGit, args, {.env = {"HOME=" + tmp.str(), "GIT_CONFIG_NOSYSTEM=1"}, .cwd = repo()});
    }
    std::string repo() const { return (tmp.path() / "repo").string(); }

    // What git lists as regular files: mode 100644 or 100755, per stage.
    std::vector<std::string> gitsRegularFiles() const {
        test::ProgramResult listed = git({"ls-files", "--stage", "-z"});
        EXPECT_EQ(listed.status, 0) << listed.err;
        std::vector<std::string> paths;
        std::istringstream entries(listed.out);
        for (std::string entry; std::getline(entries, entry, '\0');) {
            const size_t tab = entry.find('\t');
            if (entry.starts_with("100")) paths.push_back(entry.substr(tab + 1));
        }
        return paths;
    }

    test::TempDir tmp;
};

TEST_F(GitIndex, PathsEqualGitsInEveryVersionAndObjectFormat) {
    for (const char* format : {"sha1", "sha256"}) {
        std::filesystem::remove_all(repo());
        tmp.mkdir("repo");
        ASSERT_EQ(git({"init", "-q", "--template=", "--object-format=" + std::string(format)}).status, 0);
        // Names that share long prefixes (version 4 compresses them), a link,
        // a submodule-like gitlink, an executable, and one path longer than
        // the 12-bit length field (in the index only).
        std::vector<std::string> names = {"a.c", "src/lib/one.c", "src/lib/one.h", "src/lib/two.c", "src/x y.c",
                                          "tool.sh"};
        for (const std::string& name : names) tmp.write("repo/" + name, name + "\n");
        ASSERT_EQ(::symlink("a.c", (tmp.path() / "repo/link").c_str()), 0);
        ASSERT_EQ(git({"add", "."}).status, 0);
        ASSERT_EQ(git({"update-index", "--chmod=+x", "tool.sh"}).status, 0);
        std::string blob = git({"hash-object", "a.c"}).out;
        blob.pop_back();
        ASSERT_EQ(git({"update-index", "--add", "--cacheinfo", "160000," + blob + ",sub"}).status, 0);
        std::string longPath;
        while (longPath.size() < 5000) longPath += std::string(200, 'd') + "/";
        longPath += "f.c";
        ASSERT_EQ(git({"update-index", "--add", "--cacheinfo", "100644," + blob + "," + longPath}).status, 0);
        names.push_back(longPath);

        const std::string config = readBytes(tmp.path() / "repo/.git/config");
        const size_t hash = gitHashBytes(config);
        EXPECT_EQ(hash, format == std::string("sha1") ? kSha1Bytes : kSha256Bytes);
        for (const char* version : {"2", "3", "4"}) {
            ASSERT_EQ(git({"update-index", "--index-version", version}).status, 0);
            // Version 3 carries the extended flags of a skip-worktree entry.
            const bool extended = version == std::string("3");
            ASSERT_EQ(git({"update-index", extended ? "--skip-worktree" : "--no-skip-worktree", "a.c"}).status, 0);
            const std::optional<std::vector<std::string>> paths =
                parseGitIndex(readBytes(tmp.path() / "repo/.git/index"), hash);
            ASSERT_TRUE(paths.has_value()) << format << " version " << version;
            EXPECT_EQ(*paths, gitsRegularFiles()) << format << " version " << version;
            EXPECT_EQ(paths->size(), names.size());
        }
    }
}

// Bytes that are no index, or an index cut anywhere inside its entries, give
// nothing; never a read past the end.
TEST_F(GitIndex, DamagedIndexesGiveNothing) {
    tmp.mkdir("repo");
    ASSERT_EQ(git({"init", "-q", "--template="}).status, 0);
    for (const char* name : {"a.c", "b/c.c", "b/d.c"}) tmp.write("repo/" + std::string(name), "x\n");
    ASSERT_EQ(git({"add", "."}).status, 0);
    for (const char* version : {"2", "4"}) {
        ASSERT_EQ(git({"update-index", "--index-version", version}).status, 0);
        const std::string index = readBytes(tmp.path() / "repo/.git/index");
        ASSERT_EQ(parseGitIndex(index, kSha1Bytes)->size(), 3u);
        // The checksum at the end is not read; the last entry ends 20 bytes
        // before it in this index of no extensions.
        for (size_t cut = 0; cut + kSha1Bytes < index.size(); ++cut) {
            EXPECT_EQ(parseGitIndex(index.substr(0, cut), kSha1Bytes), std::nullopt) << version << " cut " << cut;
        }
        std::string other = index;
        other[7] = 9;  // version 9
        EXPECT_EQ(parseGitIndex(other, kSha1Bytes), std::nullopt);
        other = index;
        other[11] = 100;  // more entries than the file holds
        EXPECT_EQ(parseGitIndex(other, kSha1Bytes), std::nullopt);
    }
    EXPECT_EQ(parseGitIndex("", kSha1Bytes), std::nullopt);
    EXPECT_EQ(parseGitIndex("DIRX\0\0\0\2\0\0\0\0", kSha1Bytes), std::nullopt);
    EXPECT_EQ(parseGitIndex(std::string("DIRC\0\0\0\2\0\0\0\0", 12), kSha1Bytes), std::vector<std::string>{});
    EXPECT_EQ(gitHashBytes("[extensions]\n\tobjectFormat = SHA256\r\n"), kSha256Bytes);
    EXPECT_EQ(gitHashBytes("[core]\n\tbare = false\n"), kSha1Bytes);
}

}  // namespace
}  // namespace prask

#include "corpus/dir_reader.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "support/temp_dir.h"

namespace prask {
namespace {

using test::TempDir;

// Every kind a listing reports, and the same kinds looked up one by one as
// the reader does for entries of unknown kind.
TEST(DirReader, KindsFromTheListingAndFromFstatat) {
    TempDir tree;
    tree.write("file", "x");
    tree.mkdir("dir");
    std::filesystem::create_symlink("file", tree.path() / "link");
    std::filesystem::create_directory_symlink("dir", tree.path() / "dirlink");
    ASSERT_EQ(::mkfifo((tree.path() / "fifo").c_str(), 0600), 0);
    // Enough long names to need several reads of the small buffer.
    for (int i = 0; i < 100; ++i) tree.write("many/" + std::string(60, 'n') + std::to_string(i), "");

    const std::pair<const char*, EntryKind> expected[] = {
        {"dir", EntryKind::Directory}, {"dirlink", EntryKind::SymLink}, {"fifo", EntryKind::Other},
        {"file", EntryKind::File},     {"link", EntryKind::SymLink},    {"many", EntryKind::Directory},
    };
    Result<int> fd = openDirectoryAt(AT_FDCWD, tree.str().c_str(), true);
    ASSERT_TRUE(fd);
    DirReader reader(*fd);
    std::vector<std::pair<std::string, EntryKind>> listed;
    for (;;) {
        Result<std::optional<DirEntry>> entry = reader.next();
        ASSERT_TRUE(entry);
        if (!*entry) break;
        listed.emplace_back((*entry)->name, (*entry)->kind);
    }
    std::sort(listed.begin(), listed.end());
    ASSERT_EQ(listed.size(), std::size(expected));
    for (size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].first, expected[i].first);
        EXPECT_EQ(listed[i].second, expected[i].second) << expected[i].first;
        EXPECT_EQ(entryKindAt(*fd, expected[i].first), expected[i].second) << expected[i].first;
    }
    EXPECT_EQ(entryKindAt(*fd, "missing"), EntryKind::Other);

    // A hundred entries through the reader's own buffer, through a lent one
    // that holds a few at a time, and through one that holds them all.
    for (size_t lent : {size_t{0}, size_t{256}, size_t{32768}}) {
        Result<int> many = openDirectoryAt(*fd, "many", false);
        ASSERT_TRUE(many);
        std::vector<char> buffer(lent);
        std::optional<DirReader> manyReader;
        if (lent == 0) manyReader.emplace(*many);
        else manyReader.emplace(*many, std::span<char>(buffer));
        size_t count = 0;
        while (Result<std::optional<DirEntry>> entry = manyReader->next()) {
            if (!*entry) break;
            ++count;
        }
        EXPECT_EQ(count, 100u) << lent;
        ::close(*many);
    }
    // Below a root nothing is opened through a link.
    Result<int> refused = openDirectoryAt(*fd, "dirlink", false);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), Error::NotDir);  // with O_DIRECTORY, Linux says ENOTDIR for a link
    Result<int> followed = openDirectoryAt(*fd, "dirlink", true);
    ASSERT_TRUE(followed);
    ::close(*followed);
    ::close(*fd);
}

// Whatever order directories are asked for in (down, up, across, far), the
// opener gives the directory the path names, as opening it from the base
// does, holds no more than its few descriptors, and follows no link.
TEST(DirOpener, OpensWhatThePathNamesFromAnyWhereItStands) {
    TempDir tree;
    std::string deep;
    for (int level = 0; level < 40; ++level) {
        deep += (level ? "/" : "") + std::string("d") + std::to_string(level);
        tree.mkdir(deep + "/side");
    }
    std::filesystem::create_directory_symlink("d1", tree.path() / "d0/link");
    Result<int> base = openDirectoryAt(AT_FDCWD, tree.str().c_str(), true);
    ASSERT_TRUE(base);

    auto prefix = [&](int levels) {
        std::string path;
        for (size_t at = 0; levels-- > 0;) {
            at = deep.find('/', at + 1);
            path = deep.substr(0, at);
        }
        return path;
    };
    std::vector<std::string> order;
    for (int level = 0; level <= 40; ++level) order.push_back(prefix(level));      // down
    for (int level = 40; level >= 0; --level) order.push_back(prefix(level));      // up
    for (int level = 40; level > 0; level -= 3) order.push_back(prefix(level) + "/side");  // across
    order.push_back(prefix(37));
    order.push_back(prefix(2) + "/side");
    order.push_back(prefix(39) + "/side");

    auto openFds = [] { return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {}); };
    const auto fdsBefore = openFds();
    DirOpener opener;
    for (const std::string& path : order) {
        Result<int> opened = opener.open(*base, path);
        ASSERT_TRUE(opened) << path;
        Result<int> direct = openDirectoryBelow(*base, path);
        ASSERT_TRUE(direct) << path;
        struct stat a, b;
        ASSERT_EQ(::fstat(*opened, &a), 0);
        ASSERT_EQ(::fstat(*direct, &b), 0);
        EXPECT_EQ(a.st_ino, b.st_ino) << path;
        ::close(*direct);
        EXPECT_LE(openFds(), fdsBefore + static_cast<long>(DirOpener::kKept)) << path;
    }
    Result<int> link = opener.open(*base, "d0/link/side");
    ASSERT_FALSE(link);
    EXPECT_TRUE(link.error() == Error::SymLinkLoop || link.error() == Error::NotDir) << errorName(link.error());
    ::close(*base);
}

}  // namespace
}  // namespace prask


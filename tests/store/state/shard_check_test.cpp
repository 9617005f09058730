#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "store/state/shard_view.h"
#include "support/shard_writer.h"
#include "support/temp_dir.h"

namespace prask::store {
namespace {

using test::ShardEntry;
constexpr int64_t kBuilt = 1'700'000'000'000'000'000;

std::string validShard() {
    const std::vector<ShardEntry> entries = {{"src/a.c", "int a;\n"}, {"b", ""}, {"c/d", "xyz"}};
    return test::shardBytes(entries, kBuilt);
}

void putU64(std::string& bytes, size_t offset, uint64_t value) { std::memcpy(bytes.data() + offset, &value, 8); }
void putU32(std::string& bytes, size_t offset, uint32_t value) { std::memcpy(bytes.data() + offset, &value, 4); }

TEST(CheckShard, AcceptsTheWritersShardWithItsPathsAndRanges) {
    const std::string bytes = validShard();
    std::optional<ShardLayout> layout = checkShard(bytes, kBuilt);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->build_time, kBuilt);
    EXPECT_EQ(layout->path_list, (std::vector<std::string_view>{"src/a.c", "b", "c/d"}));
    EXPECT_EQ(layout->offsets, (std::vector<uint64_t>{0, 7, 7, 10}));
    EXPECT_EQ(bytes.substr(layout->contentStart, 10), "int a;\nxyz");
    EXPECT_EQ(layout->contentStart + 10 + kShardTrailerSize, bytes.size());
}

// Each case damages the valid shard one way; every one must be refused.
TEST(CheckShard, RefusesEachBrokenRule) {
    struct Case {
        const char* name;
        void (*damage)(std::string&);
    };
    const Case cases[] = {
        {"one byte more", [](std::string& b) { b.push_back('\0'); }},
        {"one byte less", [](std::string& b) { b.pop_back(); }},
        {"magic", [](std::string& b) { b[7] = '1'; }},
        {"path bytes one more", [](std::string& b) { putU32(b, 20, 1 + static_cast<uint32_t>(b[20])); }},
        {"offset 0 not 0", [](std::string& b) { putU64(b, 32, 1); }},
        {"last offset below C", [](std::string& b) { putU64(b, 32 + 3 * 8, 9); }},
        {"offsets decreasing", [](std::string& b) { putU64(b, 32 + 1 * 8, 8); }},
        {"offset above C", [](std::string& b) { putU64(b, 32 + 2 * 8, 11); }},
        {"build time one ns ahead", [](std::string& b) { putU64(b, 8, kBuilt + 1); }},
        {"31 bytes", [](std::string& b) { b.resize(31); }},
        {"empty", [](std::string& b) { b.clear(); }},
    };
    for (const Case& c : cases) {
        std::string bytes = validShard();
        c.damage(bytes);
        EXPECT_FALSE(checkShard(bytes, kBuilt)) << c.name;
    }
}

// The path block's pieces: empty ones are skipped and exactly N must remain.
TEST(CheckShard, CountsOnlyNonEmptyPathPieces) {
    struct Case {
        std::string paths;
        uint32_t count;
        bool accepted;
    };
    using namespace std::string_literals;
    for (const Case& c : {Case{"a\0b\0"s, 2, true}, Case{"a\0\0b"s, 3, false}, Case{"a\0\0b"s, 2, true},
                          Case{"\0a\0b"s, 2, true}, Case{"ab"s, 1, true}, Case{"a\0b"s, 1, false},
                          Case{"\0\0"s, 1, false}, Case{""s, 1, false}}) {
        std::string bytes = "FRIMSHD2";
        bytes.append(8, '\0');
        bytes.append(reinterpret_cast<const char*>(&c.count), 4);
        const uint32_t pathBytes = static_cast<uint32_t>(c.paths.size());
        bytes.append(reinterpret_cast<const char*>(&pathBytes), 4);
        bytes.append(8, '\0');                  // C = 0
        bytes.append(8 * (c.count + 1), '\0');  // every offset 0
        bytes += c.paths;
        bytes.append(32, '\0');
        std::optional<ShardLayout> layout = checkShard(bytes, 0);
        EXPECT_EQ(layout.has_value(), c.accepted) << testing::PrintToString(c.paths) << " N=" << c.count;
    }
}

TEST(CheckShard, RefusesNZeroEvenWhenConsistent) {
    std::string bytes = "FRIMSHD2";
    bytes.append(8 + 4 + 4 + 8, '\0');
    bytes.append(8, '\0');  // offset 0 = C = 0
    bytes.append(32, '\0');
    EXPECT_FALSE(checkShard(bytes, 0));
    putU32(bytes, 16, 1);  // the same with N = 1 lacks an offset and a path
    EXPECT_FALSE(checkShard(bytes, 0));
}

// The crafted 81-byte shard: N = 1, P = 2, C = 2^64 - 1, so that
// 40 + 8N + P + C + 32 wraps to 81 in 64 bits and the one content range would
// reach far past the file. Sizes must be summed without wrapping.
std::string wrappingShard() {
    std::string bytes = "FRIMSHD2";
    bytes.resize(81, '\0');
    putU32(bytes, 16, 1);
    putU32(bytes, 20, 2);
    putU64(bytes, 24, ~uint64_t{0});
    putU64(bytes, 40, ~uint64_t{0});  // offset N = C
    bytes[48] = 'a';                  // the path block "a\0"
    return bytes;
}

TEST(CheckShard, SizeSumsDoNotWrap) {
    const std::string bytes = wrappingShard();
    ASSERT_EQ(uint64_t{40 + 8 + 2 + 32} + ~uint64_t{0}, uint64_t{81});
    EXPECT_FALSE(checkShard(bytes, 0));
}

TEST(CheckShard, EveryTruncationIsRefusedCleanly) {
    const std::string bytes = validShard();
    for (size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(checkShard(std::string_view(bytes).substr(0, length), kBuilt)) << length;
    }
}

// A sparse shard file of exactly the size its header claims (a few bytes on
// disk): the header, then holes, so every offset and path byte reads as 0.
void writeSparseShard(const std::string& path, uint32_t count, uint32_t pathBytes, uint64_t contentBytes) {
    std::string header = "FRIMSHD2";
    header.append(24, '\0');
    putU32(header, 16, count);
    putU32(header, 20, pathBytes);
    putU64(header, 24, contentBytes);
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::write(fd.get(), header.data(), header.size()), static_cast<ssize_t>(header.size()));
    const uint64_t size = kShardHeaderSize + 8 * uint64_t{count} + pathBytes + contentBytes + kShardTrailerSize;
    ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(size)), 0);
}

// The address space this process has mapped now (VmSize), in bytes.
uint64_t mappedBytes() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word) {
        if (word == "VmSize:") {
            uint64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    }
    return 0;
}

// Shards that claim hundreds of millions of files in a file of holes: each is
// refused by openShard in a child whose address space may grow by 64 MiB
// only, so copying or indexing the claimed tables (gigabytes) would end it.
TEST(OpenShard, RefusesHugeClaimsWithoutAllocatingThem) {
    struct Case {
        const char* name;
        uint32_t count;
        uint32_t pathBytes;
        uint64_t contentBytes;
    };
    const Case cases[] = {
        {"2^28 files, path block too small for them", 1u << 28, 1u << 28, 0},
        {"2^26 files, path block of zeros just large enough", 1u << 26, (1u << 27) + (1u << 20), 0},
        {"2^28 files, path block of zeros, content claimed", 1u << 28, (1u << 29) + 7, 1u << 30},
        {"the largest count, a tiny path block", ~0u, 2, 0},
    };
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::string path = (dir.path() / "content.shard").string();
        writeSparseShard(path, c.count, c.pathBytes, c.contentBytes);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const rlim_t limit = mappedBytes() + (64u << 20);
            const struct rlimit bound = {limit, limit};
            if (mappedBytes() == 0 || ::setrlimit(RLIMIT_AS, &bound) != 0) ::_exit(3);
            // An allocation refused by the bound ends the child, whatever
            // catches std::bad_alloc inside.
            std::set_new_handler([] { ::_exit(4); });
            ::_exit(openShard(path.c_str()).present ? 1 : 0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name << ": status " << status;
    }
}

// The same checks through a file as over bytes in memory: the writer's shard
// is accepted, a shard of holes is not.
TEST(OpenShard, ReadsTheWritersShardAndItsCopies) {
    test::TempDir dir;
    const std::string bytes = validShard();
    const std::string path = dir.write("content.shard", bytes).string();
    ShardView view = openShardFile(UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), kBuilt);
    ASSERT_TRUE(view.present);
    EXPECT_EQ(view.path_list, (std::vector<std::string_view>{"src/a.c", "b", "c/d"}));
    std::string copy(3, '\0');
    ASSERT_TRUE(readStoredCopy(view, view.copyOf(2), copy.data()));
    EXPECT_EQ(copy, "xyz");
    // Grown after opening: its copies are no longer trusted.
    std::ofstream(path, std::ios::app) << "more";
    EXPECT_FALSE(readStoredCopy(view, view.copyOf(2), copy.data()));
    writeSparseShard(path, 3, 5, 10);
    EXPECT_FALSE(openShardFile(UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), kBuilt).present);
}

TEST(SplitNulSeparated, KeepsTheNonEmptyPiecesInOrder) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view bytes;
        std::vector<std::string_view> pieces;
    };
    for (const Case& c : {Case{""sv, {}}, Case{"\0"sv, {}}, Case{"a"sv, {"a"}}, Case{"a\0"sv, {"a"}},
                          Case{"\0\0a\0\0bc\0"sv, {"a", "bc"}}, Case{"a\0b\0c"sv, {"a", "b", "c"}}}) {
        auto pieces = splitNulSeparated(c.bytes);
        ASSERT_TRUE(pieces);
        EXPECT_EQ(*pieces, c.pieces) << testing::PrintToString(std::string(c.bytes));
    }
}

}  // namespace
}  // namespace prask::store

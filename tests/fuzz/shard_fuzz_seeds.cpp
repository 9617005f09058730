// Writes the seed corpus of shard_fuzz: small valid shards of the stand-in
// writer, one file each, into the directory named by the argument.
#include <cstdio>
#include <string>
#include <vector>

#include "support/shard_writer.h"

using prask::test::ShardEntry;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: shard_fuzz_seeds DIR\n", stderr);
        return 2;
    }
    const std::vector<std::vector<ShardEntry>> seeds = {
        {{"a", "x"}},
        {{"src/a.c", "int a;\n"}, {"src/b.c", ""}, {"Makefile", "all:\n\ttrue\n"}},
        {{"same", "first"}, {"same", "second"}, {"other", "\xEF\xBB\xBFmark"}},
    };
    for (size_t i = 0; i < seeds.size(); ++i) {
        std::string path = std::string(argv[1]) + "/seed" + std::to_string(i);
        if (!prask::test::replaceFile(path, prask::test::shardBytes(seeds[i], 1'000'000'000))) return 1;
    }
    return 0;
}

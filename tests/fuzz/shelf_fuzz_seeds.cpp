// Writes a handful of valid shelves (every bitvector kind, with and without
// marks, no files, one symbol) into a directory as the fuzzer's seed corpus.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "support/codex_shelf_writer.h"

using namespace prask::test;

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: shelf_fuzz_seeds DIR\n";
        return 2;
    }
    const std::vector<ShelfFile> sample{{"a.c", "int f(int x) { return x + 1; }\n"}, {"b.txt", "f(41) is 42\n"}};
    // One file of two hundred equal bytes gives a text with a single distinct value, unlike the
    // sample's mixed source lines.
    const std::vector<ShelfFile> single{{"same", std::string(200, 'q')}};
    struct Seed {
        std::string name;
        std::vector<ShelfFile> files;
        ShelfOptions options;
    };
    // Designated initialisers leave the options a row doesn't name at their ShelfOptions defaults:
    // "no-marks" changes only marks, and "no-files" passes neither files nor options.
    const Seed seeds[] = {
        {"plain", sample, {.bits = ShelfBits::Plain, .sample_rate = 2}},
        {"rrr", sample, {.bits = ShelfBits::Rrr, .sample_rate = 5}},
        {"mixed", sample, {.bits = ShelfBits::Mixed, .sample_rate = 3}},
        {"no-marks", sample, {.marks = false}},
        {"no-files", {}, {}},
        {"one-byte-value", single, {.bits = ShelfBits::Rrr, .sample_rate = 64}},
    };
    for (const Seed& seed : seeds) {
        // The directory must already exist, since an ofstream doesn't create it. A failed open
        // makes the write a no-op, and the check below then ends the run with 1.
        std::ofstream out(std::string(argv[1]) + "/" + seed.name + ".shelf", std::ios::binary);
        const std::string bytes = writeShelf(seed.files, seed.options);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) return 1;
    }
    return 0;
}

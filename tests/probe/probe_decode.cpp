// "decode ID FILE": FILE's bytes through the encoding transcoder with
// encoding id ID (a number below 256; its low 6 bits count), written to
// standard output as they come out.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "libface/grep/encoding/encoding.h"
#include "probe/probe.h"

namespace prask::probe {

namespace {

int usage() {
    std::fputs("usage: prask-probe decode ID FILE\n", stderr);
    return 2;
}

}  // namespace

int runDecode(int argc, char** argv, char** /*envp*/) {
    if (argc != 3) return usage();
    const std::string_view idText = argv[1];
    unsigned id = 0;
    const auto [end, error] = std::from_chars(idText.data(), idText.data() + idText.size(), id);
    if (error != std::errc{} || end != idText.data() + idText.size() || id > 255) return usage();

    std::ifstream file(argv[2], std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file.good() && !file.eof()) {
        std::fprintf(stderr, "prask-probe: cannot read %s\n", argv[2]);
        return 2;
    }
    const grep::Utf8Text text = grep::transcodeToUtf8(grep::encodingIdFromByte(static_cast<uint8_t>(id)), bytes);
    std::fwrite(text.bytes().data(), 1, text.bytes().size(), stdout);
    return 0;
}

}  // namespace prask::probe

// The decoders behind compressed-file search, on files written by the
// formats' own programs and libraries, checked against those programs'
// own decoding where a file has several members or frames.
#include "libface/grep/read/decompression.h"

#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "fixture_files.h"
#include "live_children.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::grep {
namespace {

using namespace std::string_literals;

using test::readFile;
using test::shell;

std::string zlibCompress(const std::string& text) {
    uLongf size = compressBound(text.size());
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()),
                        text.size(), 6),
              Z_OK);
    out.resize(size);
    return out;
}

// With the content checksum, so that a damaged frame is always found out.
std::string zstdCompress(const std::string& text) {
    ZSTD_CCtx* context = ZSTD_createCCtx();
    ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, 1);
    std::string out(ZSTD_compressBound(text.size()), '\0');
    size_t size = ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
    ZSTD_freeCCtx(context);
    EXPECT_FALSE(ZSTD_isError(size));
    out.resize(size);
    return out;
}

std::string xzCompress(const std::string& text) {
    std::string out(lzma_stream_buffer_bound(text.size()), '\0');
    size_t size = 0;
    EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const uint8_t*>(text.data()),
                                      text.size(), reinterpret_cast<uint8_t*>(out.data()), &size, out.size()),
              LZMA_OK);
    out.resize(size);
    return out;
}

std::string gzipCompress(const std::string& text) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&stream, text.size()) + 32, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream.avail_in = static_cast<uInt>(text.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

// Text that compresses but is not one repeated byte.
std::string sampleText(size_t lines) {
    std::string text;
    for (size_t i = 0; i < lines; ++i) text += "line " + std::to_string(i * 7919 % 10007) + " of the sample\n";
    return text;
}

using Decoder = std::function<DecodedContent(std::string_view, size_t)>;

struct Format {
    const char* name;
    std::function<std::string(const std::string&)> compress;
    Decoder decode;
};

std::vector<Format> inProcessFormats() {
    return {
        {"gzip", gzipCompress, decodeGzip},
        {"zlib", zlibCompress, decodeZlib},
        {"zstd", zstdCompress, decodeZstd},
        {"xz", xzCompress, decodeXz},
    };
}

TEST(Decompression, EachFormatDecodesUpToTheBoundAndStopsPastIt) {
    std::string text = sampleText(20000);
    for (const Format& format : inProcessFormats()) {
        std::string packed = format.compress(text);
        DecodedContent whole = format.decode(packed, SIZE_MAX);
        EXPECT_EQ(whole.status, DecodeStatus::Decoded) << format.name;
        EXPECT_EQ(whole.bytes, text) << format.name;
        DecodedContent at = format.decode(packed, text.size());
        EXPECT_EQ(at.status, DecodeStatus::Decoded) << format.name;
        EXPECT_EQ(at.bytes, text) << format.name;
        for (size_t limit : {text.size() - 1, size_t{0}}) {
            DecodedContent past = format.decode(packed, limit);
            EXPECT_EQ(past.status, DecodeStatus::TooLarge) << format.name << " " << limit;
            EXPECT_EQ(past.bytes, "") << format.name;
        }
        // Empty content, and an empty file (which is no stream).
        EXPECT_EQ(format.decode(format.compress(""), 0).status, DecodeStatus::Decoded) << format.name;
        EXPECT_EQ(format.decode("", SIZE_MAX).status, DecodeStatus::Failed) << format.name;
    }
}

TEST(Decompression, DamagedOrForeignInputFails) {
    std::string text = sampleText(3000);
    for (const Format& format : inProcessFormats()) {
        std::string packed = format.compress(text);
        EXPECT_EQ(format.decode(text, SIZE_MAX).status, DecodeStatus::Failed) << format.name << " plain text";
        EXPECT_EQ(format.decode(packed.substr(0, packed.size() / 2), SIZE_MAX).status, DecodeStatus::Failed)
            << format.name << " truncated";
        std::string flipped = packed;
        flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x55);
        EXPECT_EQ(format.decode(flipped, SIZE_MAX).status, DecodeStatus::Failed) << format.name << " damaged";
    }
}

TEST(Decompression, XzHeaderIsCheckedFirst) {
    std::string packed = xzCompress("needle\n");
    ASSERT_EQ(decodeXz(packed, SIZE_MAX).bytes, "needle\n");
    // The second flag byte changed, its CRC-32 left: a damaged header.
    std::string damaged = packed;
    damaged[7] = static_cast<char>(damaged[7] ^ 0x01);
    EXPECT_EQ(decodeXz(damaged, SIZE_MAX).status, DecodeStatus::Failed);
    // Magic alone is not a header.
    EXPECT_EQ(decodeXz(packed.substr(0, 6), SIZE_MAX).status, DecodeStatus::Failed);
}

// Several members, frames or streams decode as the formats' own programs
// decode them, not just the first.
TEST(Decompression, EveryMemberFrameAndStreamAsTheProgramsDo) {
    test::TempDir dir;
    dir.write("one", "first member\n");
    dir.write("two", sampleText(500));
    shell(dir, "gzip -c one > m.gz && gzip -9 -c two >> m.gz && head -c 512 /dev/zero > zeros && "
               "cat m.gz zeros > padded.gz && "
               "zstd -q -c one > m.zst && zstd -q -19 -c two >> m.zst && "
               "xz -c one > m.xz && xz -c two >> m.xz && "
               "gzip -dc m.gz > m.gz.out && gzip -dc padded.gz > padded.gz.out 2>/dev/null; "
               "zstd -q -dc m.zst > m.zst.out && xz -dc m.xz > m.xz.out");
    std::string expected = "first member\n" + sampleText(500);
    struct Case {
        const char* file;
        Decoder decode;
    };
    for (const Case& c : {Case{"m.gz", decodeGzip}, Case{"padded.gz", decodeGzip}, Case{"m.zst", decodeZstd},
                          Case{"m.xz", decodeXz}}) {
        std::string oracle = readFile(dir.path() / (std::string(c.file) + ".out"));
        ASSERT_EQ(oracle, expected) << c.file;
        DecodedContent decoded = c.decode(readFile(dir.path() / c.file), SIZE_MAX);
        EXPECT_EQ(decoded.status, DecodeStatus::Decoded) << c.file;
        EXPECT_EQ(decoded.bytes, oracle) << c.file;
    }
    // A second member that is damaged fails the file, as it does gzip.
    std::string broken = readFile(dir.path() / "m.gz") + "\x1f\x8b\x08garbage";
    EXPECT_EQ(decodeGzip(broken, SIZE_MAX).status, DecodeStatus::Failed);
}

std::string skippableFrame(std::string_view payload) {
    std::string frame = "\x50\x2A\x4D\x18"s;
    uint32_t size = static_cast<uint32_t>(payload.size());
    for (int shift = 0; shift < 32; shift += 8) frame += static_cast<char>(size >> shift & 0xFF);
    return frame + std::string(payload);
}

TEST(Decompression, ZstdSkippableFramesAreSteppedOver) {
    std::string frame = zstdCompress("after the skippable frame\n");
    EXPECT_EQ(decodeZstd(skippableFrame("metadata") + frame, SIZE_MAX).bytes, "after the skippable frame\n");
    EXPECT_EQ(decodeZstd(frame + skippableFrame("") + frame, SIZE_MAX).bytes,
              "after the skippable frame\nafter the skippable frame\n");
    DecodedContent only = decodeZstd(skippableFrame("nothing else"), SIZE_MAX);
    EXPECT_EQ(only.status, DecodeStatus::Decoded);
    EXPECT_EQ(only.bytes, "");
}

// A frame whose window is above 8 MiB is refused; one of exactly 8 MiB is not.
TEST(Decompression, ZstdWindowAbove8MiBFails) {
    test::TempDir dir;
    dir.write("text", sampleText(600000));  // about 17 MiB, so the window is not cut to the content
    shell(dir, "zstd -q --long=23 -c text > w23.zst && zstd -q --long=24 -c text > w24.zst");
    std::string text = readFile(dir.path() / "text");
    DecodedContent w23 = decodeZstd(readFile(dir.path() / "w23.zst"), SIZE_MAX);
    EXPECT_EQ(w23.status, DecodeStatus::Decoded);
    EXPECT_EQ(w23.bytes == text, true);
    EXPECT_EQ(decodeZstd(readFile(dir.path() / "w24.zst"), SIZE_MAX).status, DecodeStatus::Failed);
}

// Decoded sizes one below, at and one above every power of two from 4 KiB
// to 16 MiB, each of text that packs small (one frame, one block) and of
// random bytes (stored blocks), written by the formats' own programs and
// checked against their own decoding. A decoder that stops where its output
// buffer runs full (a round size) would leave such files undecoded.
struct RoundSizeFormat {
    const char* name;
    const char* pack;  // shell words that compress standard input to standard output
    const char* unpack;
    Decoder decode;
};

// One ctest entry per format, kind of content and range of powers: the
// largest sizes hold most of the bytes, so they get entries of their own.
struct RoundSizeSlice {
    RoundSizeFormat format;
    bool random;  // random bytes, else text
    int lowest_power;
    int highest_power;
};

void PrintTo(const RoundSizeSlice& slice, std::ostream* out) { *out << slice.format.name; }

std::vector<RoundSizeSlice> roundSizeSlices() {
    const RoundSizeFormat formats[] = {
        {"gzip", "gzip -1 -c", "gzip -dc", decodeGzip},
        {"zlib", "python3 -c 'import sys,zlib;sys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(),1))'",
         "python3 -c 'import sys,zlib;sys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))'", decodeZlib},
        {"zstd", "zstd -q -1 -c", "zstd -q -dc", decodeZstd},
        {"xz", "xz -0 -T1 -c", "xz -dc", decodeXz},
    };
    std::vector<RoundSizeSlice> slices;
    for (const RoundSizeFormat& format : formats) {
        for (const bool random : {false, true}) {
            for (const auto& [lowest, highest] : {std::pair{12, 21}, std::pair{22, 23}, std::pair{24, 24}}) {
                slices.push_back({format, random, lowest, highest});
            }
        }
    }
    return slices;
}

class DecodedRoundSizes : public testing::TestWithParam<RoundSizeSlice> {};

std::string randomBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
    for (char& byte : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        byte = static_cast<char>(state >> 24);
    }
    return bytes;
}

TEST_P(DecodedRoundSizes, EveryFileTheProgramDecodes) {
    const RoundSizeSlice& slice = GetParam();
    const RoundSizeFormat& format = slice.format;
    test::TempDir dir;
    std::vector<std::string> names;
    std::string text;
    if (!slice.random) {
        while (text.size() < (size_t{1} << slice.highest_power) + 1) text += "abcdefg\n";
    }
    for (int power = slice.lowest_power; power <= slice.highest_power; ++power) {
        for (size_t size : {(size_t{1} << power) - 1, size_t{1} << power, (size_t{1} << power) + 1}) {
            names.push_back((slice.random ? "r" : "t") + std::to_string(size));
            dir.write(names.back(), slice.random ? randomBytes(size, static_cast<uint32_t>(size)) : text.substr(0, size));
        }
    }
    // The programs pack and check the files four at a time: most of the test's time is theirs.
    shell(dir, std::string("check() { ") + format.pack + " < \"$1\" > \"$1.packed\" && " + format.unpack +
                   " < \"$1.packed\" > \"$1.out\" && cmp -s \"$1\" \"$1.out\" || echo \"$1\" >> failed; }; n=0; "
                   "for f in [tr]*; do check \"$f\" & n=$((n + 1)); [ $((n % 4)) -ne 0 ] || wait; done; wait; "
                   "! cat failed 2>/dev/null");
    for (const std::string& name : names) {
        const std::string expected = readFile(dir.path() / name);
        DecodedContent decoded = format.decode(readFile(dir.path() / (name + ".packed")), kDecodedSizeBound);
        EXPECT_EQ(decoded.status, DecodeStatus::Decoded) << format.name << " " << name;
        EXPECT_TRUE(decoded.bytes == expected) << format.name << " " << name << ": " << decoded.bytes.size();
    }
}

INSTANTIATE_TEST_SUITE_P(InProcessFormats, DecodedRoundSizes, testing::ValuesIn(roundSizeSlices()),
                         [](const testing::TestParamInfo<RoundSizeSlice>& info) {
                             const RoundSizeSlice& slice = info.param;
                             return std::string(slice.format.name) + (slice.random ? "Random" : "Text") +
                                    std::to_string(slice.lowest_power) + "To" + std::to_string(slice.highest_power);
                         });

class ExternalDecompression : public testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(test::childrenOfThisProcess(), std::vector<pid_t>{}); }
};

TEST_F(ExternalDecompression, ProgramOutputWithinTheBound) {
    test::TempDir dir;
    dir.write("text", sampleText(3000));
    shell(dir, "bzip2 -c text > t.bz2 && cp text plain.bz2");
    std::string text = readFile(dir.path() / "text");
    std::string packed = (dir.path() / "t.bz2").string();
    DecodedContent whole = runDecompressorCommand("bzip2", packed, text.size());
    EXPECT_EQ(whole.status, DecodeStatus::Decoded);
    EXPECT_EQ(whole.bytes, text);
    // Past the bound the program is stopped; a failing program, or a missing
    // one, gives nothing.
    EXPECT_EQ(runDecompressorCommand("bzip2", packed, text.size() - 1).status, DecodeStatus::TooLarge);
    EXPECT_EQ(runDecompressorCommand("bzip2", (dir.path() / "plain.bz2").string(), SIZE_MAX).status,
              DecodeStatus::Failed);
    EXPECT_EQ(runDecompressorCommand("prask-no-such-decoder", packed, SIZE_MAX).status, DecodeStatus::Failed);
}

}  // namespace
}  // namespace prask::grep

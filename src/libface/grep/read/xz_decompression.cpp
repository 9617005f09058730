// xz through liblzma's stream decoder.
#include <lzma.h>

#include <cstring>
#include <new>

#include "libface/grep/read/decode_buffer.h"
#include "libface/grep/read/decompression.h"

namespace prask::grep {
namespace {

constexpr uint8_t kMagic[6] = {0xFD, '7', 'z', 'X', 'Z', 0x00};
constexpr size_t kHeaderSize = 12;

// Magic, two flag bytes and the little-endian CRC-32 of the flags.
bool hasStreamHeader(std::string_view bytes) {
    // The size test comes first because the comparison and the reads up to header[11] need all 12
    // bytes.
    if (bytes.size() < kHeaderSize || std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) return false;
    const auto* header = reinterpret_cast<const uint8_t*>(bytes.data());
    // Assembled byte by byte, so the host's byte order does not matter: 01 02 03 04 gives
    // 0x04030201.
    uint32_t stored = uint32_t{header[8]} | uint32_t{header[9]} << 8 | uint32_t{header[10]} << 16 |
                      uint32_t{header[11]} << 24;
    return lzma_crc32(header + 6, 2, 0) == stored;
}

// Owns the decoder's memory. lzma_end accepts a stream that was only initialized, so the
// destructor needs no flag for a failed setup.
class LzmaStream {
public:
    LzmaStream() = default;
    ~LzmaStream() { lzma_end(&stream_); }
    LzmaStream(const LzmaStream&) = delete;
    LzmaStream& operator=(const LzmaStream&) = delete;

    lzma_stream& get() { return stream_; }

private:
    lzma_stream stream_ = LZMA_STREAM_INIT;
};

}  // namespace

DecodedContent decodeXz(std::string_view bytes, size_t limit) {
    if (!hasStreamHeader(bytes)) return {};
    try {
        LzmaStream holder;
        // UINT64_MAX below sets no memory limit for the decoder; `limit` bounds the output alone.
        lzma_stream& stream = holder.get();
        // Concatenated streams are decoded one after the other, as xz does.
        if (lzma_stream_decoder(&stream, UINT64_MAX, LZMA_CONCATENATED) != LZMA_OK) return {};
        DecodeBuffer out(limit, bytes.size() * 4);
        // avail_in is a size_t here, so the whole input is handed over at once and never refilled.
        stream.next_in = reinterpret_cast<const uint8_t*>(bytes.data());
        stream.avail_in = bytes.size();
        for (;;) {
            std::span<uint8_t> room = out.room(SIZE_MAX);
            if (room.empty()) return {DecodeStatus::TooLarge, {}};
            stream.next_out = room.data();
            stream.avail_out = room.size();
            // With LZMA_CONCATENATED, the end is reported only under LZMA_FINISH, which says that
            // no more input will come. Truncated input stops making progress and ends in
            // LZMA_BUF_ERROR, which fails below.
            lzma_ret result = lzma_code(&stream, LZMA_FINISH);
            out.commit(room.size() - stream.avail_out);
            if (result == LZMA_STREAM_END) break;
            if (result != LZMA_OK) return {};
        }
        if (out.pastLimit()) return {DecodeStatus::TooLarge, {}};
        return {DecodeStatus::Decoded, out.take()};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace prask::grep

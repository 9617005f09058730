// gzip and zlib through zlib's inflate.
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "libface/grep/read/decode_buffer.h"
#include "libface/grep/read/decompression.h"

namespace prask::grep {
namespace {

constexpr int kGzipWindowBits = 16 + MAX_WBITS;  // a gzip header and trailer only
constexpr int kZlibWindowBits = MAX_WBITS;

// zlib counts in uInt; inputs and outputs are handed over in pieces of this size.
constexpr size_t kStep = size_t{1} << 30;

class Inflater {
public:
    // The member initializers have already zeroed stream_, which gives zlib its default allocator
    // and no input, as inflateInit2 requires.
    explicit Inflater(int window_bits) { ok_ = ::inflateInit2(&stream_, window_bits) == Z_OK; }
    ~Inflater() {
        if (ok_) ::inflateEnd(&stream_);
    }
    // A copy would share zlib's internal state, and both destructors would free it.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    bool ok() const { return ok_; }
    z_stream& stream() { return stream_; }

private:
    z_stream stream_{};
    bool ok_ = false;
};

bool startsMember(std::string_view rest) {
    return rest.size() >= 2 && static_cast<uint8_t>(rest[0]) == 0x1F && static_cast<uint8_t>(rest[1]) == 0x8B;
}

// Runs inflate until the stream ends, the output passes `limit` or the input proves bad. With
// `every_member`, the output of members that follow one another is joined in one buffer.
DecodedContent inflateAll(std::string_view bytes, size_t limit, int window_bits, bool every_member) {
    Inflater inflater(window_bits);
    if (!inflater.ok()) return {};
    z_stream& stream = inflater.stream();
    DecodeBuffer out(limit, bytes.size() * 4);
    size_t fed = 0;  // input bytes handed to zlib so far
    for (;;) {
        // Input is refilled only when the last piece is used up, so 2.5 GiB goes in as pieces of
        // 1, 1 and 0.5 GiB.
        if (stream.avail_in == 0 && fed < bytes.size()) {
            size_t piece = std::min(bytes.size() - fed, kStep);
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + fed));
            stream.avail_in = static_cast<uInt>(piece);
            fed += piece;
        }
        std::span<uint8_t> room = out.room(kStep);
        if (room.empty()) return {DecodeStatus::TooLarge, {}};
        stream.next_out = room.data();
        stream.avail_out = static_cast<uInt>(room.size());
        int result = ::inflate(&stream, Z_NO_FLUSH);
        out.commit(room.size() - stream.avail_out);
        if (result == Z_STREAM_END) {
            // `fed` includes bytes zlib has not consumed yet: with 100 fed and 20 still in
            // avail_in, the rest starts at offset 80. A rest without the gzip magic is ignored as
            // trailing data.
            std::string_view rest = bytes.substr(fed - stream.avail_in);
            if (every_member && startsMember(rest)) {
                // The reset leaves next_in and avail_in alone, so decoding goes on at the next
                // member's header.
                if (::inflateReset(&stream) != Z_OK) return {};
                continue;
            }
            // Output can end in the same round in which it passes the limit, before the empty-room
            // test above sees it.
            if (out.pastLimit()) return {DecodeStatus::TooLarge, {}};
            return {DecodeStatus::Decoded, out.take()};
        }
        // Z_BUF_ERROR: no progress was possible, so the input ended early.
        if (result != Z_OK) return {};
    }
}

}  // namespace

DecodedContent decodeGzip(std::string_view bytes, size_t limit) {
    try {
        return inflateAll(bytes, limit, kGzipWindowBits, true);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

// One zlib stream only; bytes after its end are ignored.
DecodedContent decodeZlib(std::string_view bytes, size_t limit) {
    try {
        return inflateAll(bytes, limit, kZlibWindowBits, false);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace prask::grep

// zstd through libzstd's streaming decoder, which runs frame after frame and
// steps over skippable frames.
#include <zstd.h>

#include <memory>
#include <new>

#include "libface/grep/read/decode_buffer.h"
#include "libface/grep/read/decompression.h"

namespace prask::grep {
namespace {

// 8 MiB: the window a frame may ask for; a frame that needs more fails
// rather than making every file's decoder that large.
constexpr int kWindowLogMax = 23;

struct ContextFree {
    void operator()(ZSTD_DCtx* context) const { ZSTD_freeDCtx(context); }
};

}  // namespace

DecodedContent decodeZstd(std::string_view bytes, size_t limit) {
    try {
        std::unique_ptr<ZSTD_DCtx, ContextFree> context(ZSTD_createDCtx());
        if (!context || ZSTD_isError(ZSTD_DCtx_setParameter(context.get(), ZSTD_d_windowLogMax, kWindowLogMax))) {
            return {};
        }
        DecodeBuffer out(limit, bytes.size() * 4);
        ZSTD_inBuffer input{bytes.data(), bytes.size(), 0};
        size_t last = 1;  // 0 once a frame has been decoded and flushed whole
        for (;;) {
            std::span<uint8_t> room = out.room(SIZE_MAX);
            if (room.empty()) return {DecodeStatus::TooLarge, {}};
            ZSTD_outBuffer output{room.data(), room.size(), 0};
            last = ZSTD_decompressStream(context.get(), &output, &input);
            out.commit(output.pos);
            if (ZSTD_isError(last)) return {};
            // With input left, or the room filled while the frame is not yet
            // flushed whole (more may be held back), the decoder has more to
            // give. A frame that ends exactly at the room's end is done: one
            // more call would start on a next frame and ask for its header.
            if (input.pos == input.size && (last == 0 || output.pos < output.size)) break;
        }
        // An empty file, or one that ends inside a frame, is not zstd.
        if (last != 0) return {};
        if (out.pastLimit()) return {DecodeStatus::TooLarge, {}};
        return {DecodeStatus::Decoded, out.take()};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace prask::grep

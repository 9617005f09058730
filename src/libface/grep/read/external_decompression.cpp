// The formats without an in-process decoder, decoded by their own programs.
#include <array>
#include <new>
#include <string>

#include "libface/grep/read/child_process.h"
#include "libface/grep/read/decompression.h"

namespace prask::grep {

DecodedContent runDecompressorCommand(std::string_view program, std::string_view path, size_t limit) {
    try {
        // "xz -d -c --files=x.lzma" would read the files x.lzma names.
        std::string argument = path.starts_with('-') ? "./" + std::string(path) : std::string(path);
        std::array<std::string, 4> argv{std::string(program), "-d", "-c", std::move(argument)};
        ChildRun run = runChild(argv, -1, {.stdout_bytes = limit, .stderr_bytes = 65536});
        if (run.outcome == ChildOutcome::StdoutTooLong) return {DecodeStatus::TooLarge, {}};
        if (run.outcome != ChildOutcome::Finished || !run.exited_zero) return {};
        return {DecodeStatus::Decoded, std::move(run.out)};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace prask::grep

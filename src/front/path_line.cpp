#include "front/path_line.h"

#include "common/json.h"
#include "front/hyperlink_render.h"
#include "system/run_state.h"

namespace prask {

void writePathLine(std::string& out, std::string_view path, uint64_t line) {
    out += path;
    out += ':';
    if (appendJsonUint(out, line) != Error::None) throw std::bad_alloc();
}

std::string formatPathLine(std::string_view path, uint64_t line) {
    const LinkConfig& config = runState.link_config;
    std::string plain;
    if (!config.enabled) {
        writePathLine(plain, path, line);
        return plain;
    }
    std::string storage;
    if (config.scope == LinkScope::Path) {
        std::string linked(hyperlinkText(storage, path, line, path));
        linked += ':';
        if (appendJsonUint(linked, line) != Error::None) throw std::bad_alloc();
        return linked;
    }
    writePathLine(plain, path, line);
    return std::string(hyperlinkText(storage, path, line, plain));
}

}  // namespace prask

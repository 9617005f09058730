/*
 * Builds the path text of a result row and picks between quoting and linking: a path that needs
 * quoting never gets a link, and the linked forms differ in where the link ends.
 */
#include "front/path_line.h"

#include "common/json.h"
#include "front/hyperlink_render.h"
#include "system/run_state.h"

namespace prask {

void writePathLine(std::string& out, std::string_view path, uint64_t line) {
    if (pathNeedsQuoting(path)) appendGitQuoted(out, path);
    else out += path;
    out += ':';
    if (appendJsonUint(out, line) != Error::None) throw std::bad_alloc();
}

std::string formatPathLine(std::string_view path, uint64_t line) {
    const LinkConfig& config = runState.link_config;
    std::string plain;
    if (!config.enabled || pathNeedsQuoting(path)) {
        writePathLine(plain, path, line);
        return plain;
    }
    std::string storage;
    if (config.scope == LinkScope::Path) {
        // Only the path lies inside the link; for a.c and 12 the ":12" is added after it, outside.
        std::string linked(hyperlinkText(storage, path, line, path));
        linked += ':';
        if (appendJsonUint(linked, line) != Error::None) throw std::bad_alloc();
        return linked;
    }
    writePathLine(plain, path, line);
    return std::string(hyperlinkText(storage, path, line, plain));
}

std::string_view formatRowPath(std::string& storage, std::string_view path) {
    // The view may point into `path` or `storage`, so both must outlive it.
    if (!pathNeedsQuoting(path)) return hyperlinkAnchoredText(storage, path);
    return terminalSafePath(storage, path);
}

}  // namespace prask

#include "front/path_line.h"

#include <algorithm>

#include "common/json.h"
#include "front/hyperlink_render.h"
#include "system/run_state.h"

namespace prask {
namespace {

constexpr bool isControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// The letter git writes after a backslash for `byte`, or 0 when it writes the
// byte in octal or as itself.
constexpr char quoteLetter(unsigned char byte) {
    switch (byte) {
        case '\a': return 'a';
        case '\b': return 'b';
        case '\t': return 't';
        case '\n': return 'n';
        case '\v': return 'v';
        case '\f': return 'f';
        case '\r': return 'r';
        case '"': return '"';
        case '\\': return '\\';
        default: return 0;
    }
}

}  // namespace

bool pathNeedsQuoting(std::string_view path) {
    return std::any_of(path.begin(), path.end(), [](char c) { return isControlByte(static_cast<unsigned char>(c)); });
}

void appendQuotedPath(std::string& out, std::string_view path) {
    out += '"';
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (const char letter = quoteLetter(byte); letter != 0) {
            out += '\\';
            out += letter;
        } else if (isControlByte(byte) || byte >= 0x80) {
            out += '\\';
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += c;
        }
    }
    out += '"';
}

void writePathLine(std::string& out, std::string_view path, uint64_t line) {
    if (pathNeedsQuoting(path)) appendQuotedPath(out, path);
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
        std::string linked(hyperlinkText(storage, path, line, path));
        linked += ':';
        if (appendJsonUint(linked, line) != Error::None) throw std::bad_alloc();
        return linked;
    }
    writePathLine(plain, path, line);
    return std::string(hyperlinkText(storage, path, line, plain));
}

std::string_view formatRowPath(std::string& storage, std::string_view path) {
    if (!pathNeedsQuoting(path)) return hyperlinkAnchoredText(storage, path);
    storage.clear();
    appendQuotedPath(storage, path);
    return storage;
}

}  // namespace prask

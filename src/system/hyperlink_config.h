// The run's OSC-8 hyperlink settings: whether result paths are wrapped in
// terminal hyperlinks, and the URL template they carry. Decided once by
// configureHyperlinks (hyperlink_setup.h) and read-only afterwards.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace prask {

// When to link.
enum class LinkWhen : uint8_t {
    Auto = 0,    // when standard output is a terminal that supports OSC-8
    Always = 1,
    Never = 2,
};

// Which part of a result line a printer links.
enum class LinkScope : uint8_t {
    Path = 0,    // the path text only
    Prefix = 1,  // the location prefix, such as PATH:LINE (the default)
    Row = 2,     // the whole result line
};

enum class LinkPieceKind : uint8_t {
    Text = 0,  // literal bytes, in `text`
    Host = 1,
    WslPrefix = 2,
    Path = 3,
    Line = 4,
    Column = 5,
};

// One piece of a parsed URL template; `text` is empty for the variables.
struct LinkPiece {
    LinkPieceKind kind = LinkPieceKind::Text;
    std::string_view text;
};

// The settings in RunState. Views only, so RunState stays trivially
// destructible; the bytes they view are owned by the record the set-up
// installs, which lives until the process ends. When `enabled` is 0 every
// other field is empty.
struct LinkConfig {
    std::span<const LinkPiece> pieces;
    std::string_view cwd;         // makes relative paths absolute; no trailing '/', empty when unknown
    std::string_view host;        // empty unless the format uses {host}
    std::string_view wsl_prefix;  // "wsl$/" + distribution, empty unless the format uses {wslprefix}
    LinkScope scope = LinkScope::Path;
    uint8_t enabled = 0;
};

}  // namespace prask

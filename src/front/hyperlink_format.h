// The hyperlink destination language: URL templates such as
// "vscode://file{path}:{line}:{column}", the table of named aliases, and the
// words ZODE_HYPERLINK is made of.
#pragma once

#include <array>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "system/hyperlink_config.h"

namespace prask {

// A parsed template. Its text pieces view `literals`, a buffer of its own, so
// the record can be moved without the views going stale.
struct LinkFormat {
    std::vector<LinkPiece> pieces;
    std::unique_ptr<char[]> literals;
};

// Parses a template. Literal text may hold "{{" and "}}" for single braces;
// adjacent literals become one piece. The error is the message a user sees.
std::expected<LinkFormat, std::string> parseLinkFormat(std::string_view format);

struct LinkAlias {
    std::string_view name;
    std::string_view description;
    std::string_view format;
};

// Sorted by name; the order of the unknown-alias message.
inline constexpr std::array<LinkAlias, 15> kLinkAliases{{
    {"cursor", "Cursor (cursor://)", "cursor://file{path}:{line}:{column}"},
    {"cursor-remote", "Cursor over Remote-SSH", "cursor://vscode-remote/ssh-remote+{host}{path}:{line}:{column}"},
    {"default", "RFC 8089 (file://) with host", "file://{host}{path}"},
    {"file", "RFC 8089 (file://) with host", "file://{host}{path}"},
    {"grep+", "grep+ (grep+://)", "grep+://{path}:{line}"},
    {"kitty", "kitty-style file:// with #line", "file://{host}{path}#{line}"},
    {"macvim", "MacVim (mvim://)", "mvim://open?url=file://{path}&line={line}&column={column}"},
    {"none", "disable hyperlinks", ""},
    {"textmate", "TextMate (txmt://)", "txmt://open?url=file://{path}&line={line}&column={column}"},
    {"vscode", "VS Code (vscode://)", "vscode://file{path}:{line}:{column}"},
    {"vscode-insiders", "VS Code Insiders", "vscode-insiders://file{path}:{line}:{column}"},
    {"vscode-remote", "VS Code over Remote-SSH", "vscode://vscode-remote/ssh-remote+{host}{path}:{line}:{column}"},
    {"vscodium", "VSCodium (vscodium://)", "vscodium://file{path}:{line}:{column}"},
    {"windsurf", "Windsurf (windsurf://)", "windsurf://file{path}:{line}:{column}"},
    {"zed", "Zed (zed://)", "zed://file{path}:{line}:{column}"},
}};

// The alias's format (empty for "none"), by exact name.
std::optional<std::string_view> lookupLinkAlias(std::string_view name);

// What one word of ZODE_HYPERLINK says.
struct LinkDestination {
    std::string_view format;  // a validated template, or an alias's format (empty: no links)
};
struct LinkWordError {
    std::string message;
};
using LinkWord = std::variant<LinkWhen, LinkDestination, LinkWordError>;

// Exactly "always", "never" or "auto".
std::optional<LinkWhen> parseLinkWhen(std::string_view word);

// A posture word (parseLinkWhen); else a template when the word holds '{'; else
// an alias name.
LinkWord classifyLinkWord(std::string_view text);

}  // namespace prask

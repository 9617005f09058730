// OSC-8 hyperlinks around result paths:
//   ESC ]8;; URL ESC \ TEXT ESC ]8;; ESC \ (ESC is 0x1B)
// The URL is the run's template (RunState.link_config) filled for one path,
// line and column.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "system/hyperlink_config.h"

namespace prask {

inline constexpr std::string_view kLinkOpener = "\x1b]8;;";
inline constexpr std::string_view kLinkUrlEnd = "\x1b\\";
inline constexpr std::string_view kLinkCloser = "\x1b]8;;\x1b\\";

// What a slot between two segments takes.
enum class LinkSlot : uint8_t {
    Line = 0,
    Column = 1,
};

// A path's link up to the display text, cut at its line and column slots, so
// a printer writing many lines of one file fills in numbers without building
// the URL again. segments.size() == slots.size() + 1; the first segment starts
// with the opener, the last ends with the end-of-URL bytes.
struct PreparedLink {
    std::string_view path;  // as passed, not normalised: tells a printer whether the link is still current
    std::vector<std::string> segments;
    std::vector<LinkSlot> slots;
    uint8_t has_control = 0;  // the path holds a byte below 0x20 or 0x7F
};

// Builds the link of `path` under `config` (which must be enabled). The
// template does not depend on `path_only` (a link around the path alone fills
// its slots with 1), so a printer may reuse one prepared link for the path
// field and for the line prefixes of the same file; a printer that links the
// path text alone skips paths with has_control set.
PreparedLink prepareFileLink(const LinkConfig& config, std::string_view path, bool path_only);

// Appends the segments with `line` and `column` in their slots: every byte of
// the link before the display text.
void appendLinkOpening(std::string& out, const PreparedLink& link, uint64_t line, uint64_t column);

// The display text linked to `path` at `line` (columns are 1), built in
// `storage`. When links are off, or the display text holds a control byte
// (below 0x20, or 0x7F, which a terminal would misread inside a link), the
// display text itself is returned, uncopied. The result is valid while
// `storage` and `display` are; `display` must not lie inside `storage`.
std::string_view hyperlinkText(std::string& storage, std::string_view path, uint64_t line,
                               std::string_view display);

// For a display text "PATH" or "PATH#L<line>": links PATH (the text before
// the last "#L") at that line, 1 when there is no "#L" or the number does not
// read; the whole text stays visible.
std::string_view hyperlinkAnchoredText(std::string& storage, std::string_view text);

}  // namespace prask

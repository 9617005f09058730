/*
 * Wraps display text in terminal hyperlinks by filling the configured URL template. A path is made
 * absolute without touching the disk, percent-encoded and built into segments cut where the line
 * and column go; the numbers are then written between the segments. The single-text helpers do
 * both steps at once from the run's shared configuration, while a caller with many lines of one
 * file can prepare once and append repeatedly.
 */
#include "front/hyperlink_render.h"

#include <optional>

#include "common/bytes.h"
#include "common/json.h"
#include "common/path.h"
#include "front/run_end.h"
#include "system/run_state.h"

namespace prask {
namespace {

bool hasControlByte(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        uint8_t b = byteAt(text, i);
        if (b < 0x20 || b == 0x7F) return true;
    }
    return false;
}

// Only these forms are normalised; any other path is used as it stands, so
// the common case costs one scan.
bool needsNormalising(std::string_view path) {
    return path == "." || path == ".." || path.starts_with("./") || path.starts_with("../") ||
           path.ends_with("/.") || path.ends_with("/..") || path.find("/./") != std::string_view::npos ||
           path.find("/../") != std::string_view::npos || path.find("//") != std::string_view::npos;
}

// Resolves "", "." and ".." components lexically, without the disk.
std::string normalisePath(std::string_view cwd, std::string_view path) {
    // A relative path starts from the working directory, an absolute one from nothing. With cwd
    // "/w/a", the path "../b//c" goes to "/w", then "/w/b", skips the empty component and ends as
    // "/w/b/c".
    std::string result(path.starts_with('/') ? std::string_view() : cwd);
    while (true) {
        size_t slash = path.find('/');
        std::string_view component = path.substr(0, slash);
        if (component == "..") {
            size_t last = result.rfind('/');
            // At the root there is no slash left to cut at, so a surplus ".." changes nothing;
            // "/.." ends empty and becomes "/" below.
            if (last != std::string::npos) result.resize(last);
        } else if (!component.empty() && component != ".") {
            result.append("/").append(component);
        }
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    if (result.empty()) result.push_back('/');
    return result;
}

// The absolute path a URL names.
std::string absoluteUrlPath(const LinkConfig& config, std::string_view path) {
    if (needsNormalising(path)) return normalisePath(config.cwd, path);
    if (path.starts_with('/')) return std::string(path);
    Result<std::string> joined = joinPath(config.cwd, path);
    // The dereference below relies on this call not returning.
    if (!joined) failOutOfMemory();
    return std::move(*joined);
}

bool isUrlSafe(uint8_t b) {
    return isAsciiAlpha(b) || isAsciiDigit(b) || b == '-' || b == '.' || b == '_' || b == '~' || b == '/' ||
           b == ':' || b >= 0x80;
}

// Percent-encodes every byte outside the unreserved set, '/' and ':'. Bytes of
// 0x80 and above pass, so UTF-8 names stay readable in the URL.
void appendPercentEncoded(std::string& out, std::string_view path) {
    // The high half of the byte gives the first digit, the low half the second: "a b#1" becomes
    // "a%20b%231". A '%' already in the name is encoded as well, so it cannot be read as an
    // escape.
    constexpr char kHex[] = "0123456789ABCDEF";
    for (size_t i = 0; i < path.size(); ++i) {
        uint8_t b = byteAt(path, i);
        if (isUrlSafe(b)) {
            out.push_back(static_cast<char>(b));
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0xF]);
        }
    }
}

// A decimal as the anchors write it: an optional '+', digits, '_' between two.
std::optional<uint64_t> readAnchorLine(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    return parseDecimalDigits(text);
}

}  // namespace

PreparedLink prepareFileLink(const LinkConfig& config, std::string_view path, bool /*path_only*/) {
    PreparedLink link;
    // Only a view is kept, so the caller's path must live as long as `path` is read from the link.
    link.path = path;
    std::string segment(kLinkOpener);
    for (const LinkPiece& piece : config.pieces) {
        switch (piece.kind) {
            case LinkPieceKind::Text: segment += piece.text; break;
            case LinkPieceKind::Host: segment += config.host; break;
            case LinkPieceKind::WslPrefix: segment += config.wsl_prefix; break;
            case LinkPieceKind::Path: appendPercentEncoded(segment, absoluteUrlPath(config, path)); break;
            case LinkPieceKind::Line:
            case LinkPieceKind::Column:
                link.segments.push_back(std::move(segment));
                segment.clear();
                link.slots.push_back(piece.kind == LinkPieceKind::Line ? LinkSlot::Line : LinkSlot::Column);
                break;
        }
    }
    segment += kLinkUrlEnd;
    link.segments.push_back(std::move(segment));
    link.has_control = hasControlByte(path) ? 1 : 0;
    return link;
}

// Segment i goes before slot i and the last segment follows the loop. A template without slots
// ignores both numbers.
void appendLinkOpening(std::string& out, const PreparedLink& link, uint64_t line, uint64_t column) {
    for (size_t i = 0; i < link.slots.size(); ++i) {
        out += link.segments[i];
        if (appendJsonUint(out, link.slots[i] == LinkSlot::Line ? line : column) != Error::None) failOutOfMemory();
    }
    out += link.segments.back();
}

std::string_view hyperlinkText(std::string& storage, std::string_view path, uint64_t line,
                               std::string_view display) {
    const LinkConfig& config = runState.link_config;
    // Only the display text is tested, because control bytes in the path are percent-encoded on
    // their way into the URL.
    if (!config.enabled || hasControlByte(display)) return display;
    PreparedLink link = prepareFileLink(config, path, false);
    // Clearing comes before `display` is copied in, which is why the two must not overlap.
    storage.clear();
    appendLinkOpening(storage, link, line, 1);
    storage += display;
    storage += kLinkCloser;
    return storage;
}

std::string_view hyperlinkAnchoredText(std::string& storage, std::string_view text) {
    if (!runState.link_config.enabled) return text;
    size_t anchor = text.rfind("#L");
    if (anchor == std::string_view::npos) return hyperlinkText(storage, text, 1, text);
    uint64_t line = readAnchorLine(text.substr(anchor + 2)).value_or(1);
    return hyperlinkText(storage, text.substr(0, anchor), line, text);
}

}  // namespace prask

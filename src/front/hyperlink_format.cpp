/*
 * Turns the words of the hyperlink setting into a posture, a URL template or an error message. A
 * template is read byte by byte by a small state machine into pieces that own their text, then
 * checked as a whole, and only then copied into the final record, whose views share one buffer.
 * Errors travel as return values holding the finished message, so a caller can show them
 * unchanged.
 */
#include "front/hyperlink_format.h"

#include <cstring>

#include "common/bytes.h"
#include "common/quoted_text.h"

namespace prask {
namespace {

// This list is written by hand: a name added to variableKind must be added here too, or the
// message will leave it out.
constexpr std::string_view kKnownVariables = " (known: path, line, column, host, wslprefix)";
constexpr std::string_view kUnopened = "unopened variable: found '}' with no '{' before it";
constexpr std::string_view kUnclosed = "unclosed variable: found '{' with no '}' after it";

std::optional<LinkPieceKind> variableKind(std::string_view name) {
    if (name == "path") return LinkPieceKind::Path;
    if (name == "line") return LinkPieceKind::Line;
    if (name == "column") return LinkPieceKind::Column;
    if (name == "host") return LinkPieceKind::Host;
    if (name == "wslprefix") return LinkPieceKind::WslPrefix;
    return std::nullopt;
}

bool isSchemeByte(uint8_t b) { return isAsciiAlpha(b) || isAsciiDigit(b) || b == '+' || b == '-' || b == '.'; }

// A piece while parsing; literals own their bytes until the end.
struct RawPiece {
    LinkPieceKind kind;
    std::string text;
};

// Flushes the pending literal and merges it into a text piece just before it. In "a{{b" the first
// brace flushes "a", the second starts a new literal that grows to "{b", and the final flush joins
// them as "a{b". The checks rely on this merging, since they look for the scheme in the first
// piece alone.
void addLiteral(std::vector<RawPiece>& pieces, std::string& literal) {
    if (literal.empty()) return;
    if (!pieces.empty() && pieces.back().kind == LinkPieceKind::Text) {
        pieces.back().text += literal;
    } else {
        pieces.push_back({LinkPieceKind::Text, literal});
    }
    literal.clear();
}

// The checks on a well-formed template, in the order the messages are given.
std::optional<std::string_view> checkPieces(const std::vector<RawPiece>& pieces) {
    auto has = [&](LinkPieceKind kind) {
        for (const RawPiece& piece : pieces) {
            if (piece.kind == kind) return true;
        }
        return false;
    };
    // This check comes first for a second reason: it rejects an empty list of pieces, so front()
    // below has an element to return.
    if (!has(LinkPieceKind::Path)) return "a hyperlink format needs a {path} variable";
    if (has(LinkPieceKind::Column) && !has(LinkPieceKind::Line)) return "{column} is meaningless without {line}";
    // A template that opens with a variable counts as having empty leading text, so it fails the
    // scheme check even if a colon follows later.
    std::string_view first = pieces.front().kind == LinkPieceKind::Text ? std::string_view(pieces.front().text) : "";
    size_t colon = first.find(':');
    if (colon == std::string_view::npos) return "a hyperlink format must start with a URL scheme (e.g. 'file://')";
    if (colon == 0) return "empty URL scheme";
    for (size_t i = 0; i < colon; ++i) {
        if (!isSchemeByte(byteAt(first, i))) return "invalid character in the URL scheme";
    }
    return std::nullopt;
}

}  // namespace

std::expected<LinkFormat, std::string> parseLinkFormat(std::string_view format) {
    // Open and Close each mean that one brace was just read and the next byte decides whether it
    // was doubled. Name lasts until the closing brace.
    enum class State { Text, Open, Name, Close };
    State state = State::Text;
    std::vector<RawPiece> pieces;
    std::string literal;
    size_t nameStart = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        switch (state) {
            case State::Text:
                if (c == '{' || c == '}') {
                    addLiteral(pieces, literal);
                    state = c == '{' ? State::Open : State::Close;
                } else {
                    literal.push_back(c);
                }
                break;
            case State::Open:
                if (c == '{') {
                    literal.push_back(c);
                    state = State::Text;
                } else if (c == '}') {
                    return std::unexpected(std::string("unknown variable '{}'").append(kKnownVariables));
                } else {
                    nameStart = i;
                    state = State::Name;
                }
                break;
            case State::Name:
                // Only '}' ends a name, so "{pa{th}" is reported as the unknown variable "pa{th".
                // For "{line}" at the start, nameStart is 1 and `i` is 5, which gives the four
                // bytes of the name.
                if (c == '}') {
                    std::string_view name = format.substr(nameStart, i - nameStart);
                    std::optional<LinkPieceKind> kind = variableKind(name);
                    if (!kind) {
                        std::string shown;
                        return std::unexpected(std::string("unknown variable '{")
                                                   .append(terminalSafeText(shown, name))
                                                   .append("}'")
                                                   .append(kKnownVariables));
                    }
                    pieces.push_back({*kind, {}});
                    state = State::Text;
                }
                break;
            case State::Close:
                if (c != '}') return std::unexpected(std::string(kUnopened));
                literal.push_back(c);
                state = State::Text;
                break;
        }
    }
    if (state == State::Open || state == State::Name) return std::unexpected(std::string(kUnclosed));
    if (state == State::Close) return std::unexpected(std::string(kUnopened));
    // Text after the last variable is still only in `literal`; without this flush the URL would
    // lose its tail.
    addLiteral(pieces, literal);
    if (std::optional<std::string_view> problem = checkPieces(pieces)) return std::unexpected(std::string(*problem));

    // Literal bytes never outnumber the template's, so one buffer of its size holds them all.
    LinkFormat parsed;
    parsed.literals = std::make_unique<char[]>(format.size());
    parsed.pieces.reserve(pieces.size());
    size_t used = 0;
    for (const RawPiece& piece : pieces) {
        // Variable pieces have empty text, so they copy nothing and get an empty view, while their
        // place in the order is kept.
        std::memcpy(parsed.literals.get() + used, piece.text.data(), piece.text.size());
        parsed.pieces.push_back({piece.kind, std::string_view(parsed.literals.get() + used, piece.text.size())});
        used += piece.text.size();
    }
    return parsed;
}

// An alias with an empty format still returns a value, which callers must tell apart from nullopt,
// the answer for an unknown name.
std::optional<std::string_view> lookupLinkAlias(std::string_view name) {
    for (const LinkAlias& alias : kLinkAliases) {
        if (alias.name == name) return alias.format;
    }
    return std::nullopt;
}

std::optional<LinkWhen> parseLinkWhen(std::string_view word) {
    if (word == "always") return LinkWhen::Always;
    if (word == "never") return LinkWhen::Never;
    if (word == "auto") return LinkWhen::Auto;
    return std::nullopt;
}

LinkWord classifyLinkWord(std::string_view text) {
    if (std::optional<LinkWhen> when = parseLinkWhen(text)) return *when;
    // A brace settles that the word is a template: if it does not parse, its error is returned and
    // the aliases are not tried.
    if (text.find('{') != std::string_view::npos) {
        auto parsed = parseLinkFormat(text);
        if (!parsed) return LinkWordError{std::move(parsed.error())};
        // The parsed record is dropped, as it served only to validate. The destination views the
        // caller's bytes, so `text` must outlive it, while an alias's format lives in the constant
        // table.
        return LinkDestination{text};
    }
    if (std::optional<std::string_view> format = lookupLinkAlias(text)) return LinkDestination{*format};
    std::string shown;
    std::string message = "unknown hyperlink alias '";
    message.append(terminalSafeText(shown, text)).append("' (known: ");
    for (size_t i = 0; i < kLinkAliases.size(); ++i) {
        if (i > 0) message += ", ";
        message += kLinkAliases[i].name;
    }
    message += "; or write a format like 'vscode://file{path}:{line}:{column}')";
    return LinkWordError{std::move(message)};
}

}  // namespace prask

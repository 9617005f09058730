// The hyperlink template language, the alias table and ZODE_HYPERLINK words.
#include "front/hyperlink_format.h"

#include <gtest/gtest.h>

namespace prask {
namespace {

// The pieces as text: literals in quotes, variables by name.
std::string describe(const LinkFormat& format) {
    // Pieces are separated by single spaces, so the result shows boundaries as well as order: two
    // neighbouring text pieces would read "a" "b", not "ab".
    std::string out;
    for (const LinkPiece& piece : format.pieces) {
        if (!out.empty()) out += ' ';
        // There is no default: a kind without a case would add only the separating space, so a new
        // kind needs its own line here.
        switch (piece.kind) {
            case LinkPieceKind::Text: out += '"' + std::string(piece.text) + '"'; break;
            case LinkPieceKind::Host: out += "host"; break;
            case LinkPieceKind::WslPrefix: out += "wslprefix"; break;
            case LinkPieceKind::Path: out += "path"; break;
            case LinkPieceKind::Line: out += "line"; break;
            case LinkPieceKind::Column: out += "column"; break;
        }
    }
    return out;
}

TEST(LinkFormat, Pieces) {
    struct Case {
        std::string_view format;
        std::string pieces;
    };
    // A scheme may hold digits, '+', '.' and '-', even at its start for a digit, and a variable
    // may repeat. In "x:{{{path}}}y{{" the first two braces give '{', then {path} is read, "}}"
    // gives '}', and the last pair gives '{', so the text after the path is one piece, "}y{".
    const Case cases[] = {
        {"vscode://file{path}:{line}:{column}", R"("vscode://file" path ":" line ":" column)"},
        {"file://{host}{path}#L{line}", R"("file://" host path "#L" line)"},
        {"zed://{path}", R"("zed://" path)"},
        {"1x+:{path}", R"("1x+:" path)"},
        {"a.b-c:{wslprefix}{path}{path}", R"("a.b-c:" wslprefix path path)"},
        // Doubled braces are literal and join the surrounding text into one piece.
        {"x:{{{path}}}y{{", R"("x:{" path "}y{")"},
        {"x:}}{{{path}", R"("x:}{" path)"},
        {"x:a,b{path}", R"("x:a,b" path)"},
    };
    for (const Case& c : cases) {
        auto parsed = parseLinkFormat(c.format);
        // Must stop the test, since the result is dereferenced next. The message with error() is
        // evaluated only when the check fails.
        ASSERT_TRUE(parsed.has_value()) << c.format << ": " << parsed.error();
        EXPECT_EQ(describe(*parsed), c.pieces) << c.format;
    }
}

TEST(LinkFormat, PiecesOutliveAMove) {
    auto parsed = parseLinkFormat("a:{path}b");  // short enough for a small-string buffer
    ASSERT_TRUE(parsed.has_value());
    // The format text is 9 bytes, so a string may keep it inside the object itself. A piece that
    // pointed into such a buffer would be left pointing at the old object after this move.
    LinkFormat moved = std::move(*parsed);
    EXPECT_EQ(describe(moved), R"("a:" path "b")");
}

TEST(LinkFormat, Errors) {
    const std::string known = " (known: path, line, column, host, wslprefix)";
    const std::string unopened = "unopened variable: found '}' with no '{' before it";
    const std::string unclosed = "unclosed variable: found '{' with no '}' after it";
    const std::string noScheme = "a hyperlink format must start with a URL scheme (e.g. 'file://')";
    struct Case {
        std::string_view format;
        std::string error;
    };
    // A variable name runs from '{' to the next '}', so "{pa{th}" is one unknown name. In
    // "x:{path}}" the variable ends at the first '}' and the second stands alone. "{{:" puts a
    // literal brace into the scheme, which is an invalid character, while a format that opens with
    // a variable or has no ':' has no scheme at all.
    const Case cases[] = {
        {"x:{paht}", "unknown variable '{paht}'" + known},
        {"x:{}{path}", "unknown variable '{}'" + known},
        {"x:{pa{th}", "unknown variable '{pa{th}'" + known},
        {"x:{Path}", "unknown variable '{Path}'" + known},
        {"x:{path}}", unopened},
        {"x:}{path}", unopened},
        {"x:{path", unclosed},
        {"x:{path}{", unclosed},
        {"x:{line}", "a hyperlink format needs a {path} variable"},
        {"x:{column}{path}", "{column} is meaningless without {line}"},
        {":{path}", "empty URL scheme"},
        {"x y:{path}", "invalid character in the URL scheme"},
        {"{{:{path}", "invalid character in the URL scheme"},
        {"/x/{path}", noScheme},
        {"{path}:x", noScheme},
        {"{host}x:{path}", noScheme},
        // Syntax errors come before the checks of the whole.
        {"{paht}", "unknown variable '{paht}'" + known},
    };
    for (const Case& c : cases) {
        auto parsed = parseLinkFormat(c.format);
        // error() may be read only when there is no value, so a format that parses must stop the
        // test here.
        ASSERT_FALSE(parsed.has_value()) << c.format;
        EXPECT_EQ(parsed.error(), c.error) << c.format;
    }
}

TEST(LinkAliases, EveryAliasFormatParses) {
    for (size_t i = 0; i < kLinkAliases.size(); ++i) {
        const LinkAlias& alias = kLinkAliases[i];
        // The first entry has no predecessor, and i - 1 would wrap for an unsigned 0. The strict
        // comparison below rules out duplicate names as well as disorder.
        if (i > 0) {
            EXPECT_LT(kLinkAliases[i - 1].name, alias.name);
        }
        EXPECT_EQ(lookupLinkAlias(alias.name), alias.format);
        // "none" maps to an empty format, which has neither a scheme nor a {path} and so cannot
        // parse. It stands for having no destination.
        if (alias.name != "none") {
            EXPECT_TRUE(parseLinkFormat(alias.format).has_value()) << alias.name;
        }
    }
    // An empty format is a successful lookup and differs from nullopt, which means that the name
    // is unknown. Names match by exact case.
    EXPECT_EQ(lookupLinkAlias("none"), "");
    EXPECT_EQ(lookupLinkAlias("VSCode"), std::nullopt);
}

TEST(LinkWords, Classification) {
    // std::get throws when the variant holds another alternative, so each of these lines checks
    // the kind of word as well as its value.
    EXPECT_EQ(std::get<LinkWhen>(classifyLinkWord("always")), LinkWhen::Always);
    EXPECT_EQ(std::get<LinkWhen>(classifyLinkWord("never")), LinkWhen::Never);
    EXPECT_EQ(std::get<LinkWhen>(classifyLinkWord("auto")), LinkWhen::Auto);
    EXPECT_EQ(std::get<LinkDestination>(classifyLinkWord("vscode")).format, "vscode://file{path}:{line}:{column}");
    EXPECT_EQ(std::get<LinkDestination>(classifyLinkWord("none")).format, "");
    // A word with '{' is parsed as a format, but the destination keeps the text as written.
    EXPECT_EQ(std::get<LinkDestination>(classifyLinkWord("file://{path}#L{line}")).format, "file://{path}#L{line}");
    EXPECT_EQ(std::get<LinkWordError>(classifyLinkWord("x:{paht}")).message,
              "unknown variable '{paht}' (known: path, line, column, host, wslprefix)");
    EXPECT_EQ(std::get<LinkWordError>(classifyLinkWord("vscod")).message,
              "unknown hyperlink alias 'vscod' (known: cursor, cursor-remote, default, file, grep+, kitty, macvim, "
              "none, textmate, vscode, vscode-insiders, vscode-remote, vscodium, windsurf, zed; or write a format "
              "like 'vscode://file{path}:{line}:{column}')");
    // Without '{' a word is an alias name, so a bare URL is an unknown alias.
    EXPECT_TRUE(std::holds_alternative<LinkWordError>(classifyLinkWord("file://x}")));
    // Postures match by exact case too. "Always" is therefore looked up as an alias and fails
    // there.
    EXPECT_TRUE(std::holds_alternative<LinkWordError>(classifyLinkWord("Always")));
}

}  // namespace
}  // namespace prask

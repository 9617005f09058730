// OSC-8 links around paths: URL building, the prepared template and the two
// text functions the printers call.
#include "front/hyperlink_render.h"

#include <gtest/gtest.h>

#include "front/hyperlink_fixture.h"
#include "front/hyperlink_setup.h"
#include "system/run_state.h"

namespace prask {
namespace {

using test::envOf;
using test::FakeIo;

// Runs the real set-up against a fake I/O layer and checks what the text functions make of it.
// linkWith fills the global runState.link_config, which hyperlinkText and hyperlinkAnchoredText
// then rely on, so it has to come before them. Their result is a view, either of the input or of a
// link, and `storage` is the buffer handed to them for it.
class LinkRendering : public ::testing::Test {
protected:
    // Mode 2 turns links off whatever the environment says, and an off decision empties the
    // settings, so no format leaks into the next test through the global state.
    void TearDown() override { configureHyperlinks(io, EnvMap{}, 2); }

    // Links on with `format`, the working directory `cwd` ("/" for an empty
    // one) and the host "box".
    void linkWith(const std::string& format, const std::string& cwd = "/w",
                  std::map<std::string, std::string> env = {}) {
        io.real_path = cwd;
        // "always" skips the terminal checks, so no TERM is needed. This replaces a ZODE_HYPERLINK
        // entry the caller may have put into `env`.
        env["ZODE_HYPERLINK"] = "always," + format;
        configureHyperlinks(io, envOf(env), 0);
        // A failed ASSERT leaves only this helper. The calling test goes on.
        ASSERT_EQ(runState.link_config.enabled, 1) << format;
    }
    std::string text(std::string_view path, uint64_t line, std::string_view display) {
        // Copies the view, so the result stays valid when the next call reuses `storage`.
        return std::string(hyperlinkText(storage, path, line, display));
    }

    FakeIo io;
    std::string storage;
};

std::string osc(std::string_view url, std::string_view text) {
    return "\x1b]8;;" + std::string(url) + "\x1b\\" + std::string(text) + "\x1b]8;;\x1b\\";
}

TEST_F(LinkRendering, Golden) {
    linkWith("file://{host}{path}", "/home/u");
    // Spelled out byte by byte without osc(), so this expectation does not depend on the helper.
    // "box" is the host name FakeIo reports.
    EXPECT_EQ(text("src/a b.c", 1, "src/a b.c"),
              "\x1b]8;;file://box/home/u/src/a%20b.c\x1b\\src/a b.c\x1b]8;;\x1b\\");
}

TEST_F(LinkRendering, UrlPaths) {
    struct Case {
        std::string cwd;
        std::string_view path;
        std::string_view url;
    };
    // Relative paths are joined to cwd, then "." and ".." are resolved as text: /w +
    // ./src/../lib/x.c gives /w/lib/x.c. A ".." at the root stays there, so /w/v + ../../../x
    // gives /x. A trailing '/' survives, but "a/." does not gain one. Names such as "..c" and
    // "..." are ordinary.
    const Case cases[] = {
        // Only the listed forms are normalised.
        {"/w", "./src/../lib/x.c", "/w/lib/x.c"},
        {"/w", "/a//b/./c", "/a/b/c"},
        {"/w", "../x", "/x"},
        {"/", "..", "/"},
        {"/w", ".", "/w"},
        {"/w", "a/.", "/w/a"},
        {"/w", "a/b/..", "/w/a"},
        {"/w", "/x/../..", "/"},
        {"/w/v", "../../../x", "/x"},
        {"/w", "a/b/", "/w/a/b/"},
        {"/w", "a/.b/..c/...", "/w/a/.b/..c/..."},
        {"/w", "/abs/path", "/abs/path"},
        {"/w", "/", "/"},
        {"/", "src/x.c", "/src/x.c"},
        {"/", "./src/x.c", "/src/x.c"},
        // Percent-encoding of everything but unreserved bytes, '/', ':' and bytes from 0x80.
        {"/w", "/tmp/a#b?c", "/tmp/a%23b%3Fc"},
        {"/w", "/tmp/\xC3\xBC", "/tmp/\xC3\xBC"},
        {"/w", "/tmp/a~b_c-d.e:f", "/tmp/a~b_c-d.e:f"},
        {"/w", "/t/a+b=c&d%e'f\"g", "/t/a%2Bb%3Dc%26d%25e%27f%22g"},
        {"/w", "/t/\x01\x7f\xff", "/t/%01%7F\xff"},
        {"/w d", "x", "/w%20d/x"},
    };
    for (const Case& c : cases) {
        // The directory is read during set-up, not while rendering, so each row has to configure
        // again.
        linkWith("x:{path}", c.cwd);
        EXPECT_EQ(text(c.path, 1, "shown"), osc("x:" + std::string(c.url), "shown")) << c.cwd << " " << c.path;
    }
}

TEST_F(LinkRendering, PreparedLinkSlots) {
    linkWith("vscode://file{path}:{line}:{column}");
    PreparedLink link = prepareFileLink(runState.link_config, "src/x.c", false);
    EXPECT_EQ(link.path, "src/x.c");
    // The path is already encoded into the segments; only numbers remain open. There is one
    // segment more than there are slots, and they alternate, starting and ending with a segment.
    EXPECT_EQ(link.segments, (std::vector<std::string>{"\x1b]8;;vscode://file/w/src/x.c:", ":", "\x1b\\"}));
    EXPECT_EQ(link.slots, (std::vector<LinkSlot>{LinkSlot::Line, LinkSlot::Column}));
    EXPECT_EQ(link.has_control, 0);
    std::string opening;
    // Segment, 12, ":", 5, final segment: the numbers go in as decimal text between the stored
    // pieces.
    appendLinkOpening(opening, link, 12, 5);
    EXPECT_EQ(opening, "\x1b]8;;vscode://file/w/src/x.c:12:5\x1b\\");
    // A path-only link has the same template, so one prepared link serves both.
    PreparedLink pathOnly = prepareFileLink(runState.link_config, "src/x.c", true);
    EXPECT_EQ(pathOnly.segments, link.segments);
    EXPECT_EQ(pathOnly.slots, link.slots);

    EXPECT_EQ(text("src/x.c", 42, "src/x.c:42"), osc("vscode://file/w/src/x.c:42:1", "src/x.c:42"));
    EXPECT_EQ(text("src/x.c", 0, "x"), osc("vscode://file/w/src/x.c:0:1", "x"));
    EXPECT_EQ(text("x", UINT64_MAX, "x"), osc("vscode://file/w/x:18446744073709551615:1", "x"));

    linkWith("x:{line}{path}{line}{column}{line}");
    link = prepareFileLink(runState.link_config, "/a", false);
    EXPECT_EQ(link.segments, (std::vector<std::string>{"\x1b]8;;x:", "/a", "", "", "\x1b\\"}));
    EXPECT_EQ(text("/a", 7, "a"), osc("x:7/a717", "a"));

    linkWith("x:{path}");
    link = prepareFileLink(runState.link_config, "a\tb", false);
    EXPECT_EQ(link.segments, (std::vector<std::string>{"\x1b]8;;x:/w/a%09b\x1b\\"}));
    // The flag describes the raw path, not the URL, where the tab is already %09. 0x7F counts as a
    // control byte, 0x80 does not.
    EXPECT_EQ(link.has_control, 1);
    EXPECT_EQ(prepareFileLink(runState.link_config, "a\x7f", false).has_control, 1);
    EXPECT_EQ(prepareFileLink(runState.link_config, "a\x80", false).has_control, 0);
}

TEST_F(LinkRendering, TemplateBytesAreWrittenUnescaped) {
    io.host = std::string("h st");
    // Only {path} is percent-encoded. The spaces in the host, the distribution name and the
    // template text reach the URL unchanged, and so does the '?'.
    linkWith("x+y:{host}|{wslprefix}|{{a b}}?q=1#{path}", "/w", {{"WSL_DISTRO_NAME", "Ub untu"}});
    EXPECT_EQ(text("p q", 1, "t"), osc("x+y:h st|wsl$/Ub untu|{a b}?q=1#/w/p%20q", "t"));
}

TEST_F(LinkRendering, ControlBytesInTheDisplayText) {
    linkWith("x:{path}");
    // The explicit length keeps the NUL inside the view; a plain literal would end at it.
    const std::string_view displays[] = {"a\tb", "a\x1b]8;;", "a\x7f", std::string_view("a\0b", 3), "a\n"};
    for (std::string_view display : displays) {
        std::string_view result = hyperlinkText(storage, "a", 1, display);
        // Comparing pointers shows that the very input comes back, not an equal copy in `storage`.
        EXPECT_EQ(result.data(), display.data());
        EXPECT_EQ(result.size(), display.size());
        result = hyperlinkAnchoredText(storage, display);
        EXPECT_EQ(result.data(), display.data());
    }
    // Control bytes in the path alone do not stop the link.
    EXPECT_EQ(text("a\tb", 1, "ab"), osc("x:/w/a%09b", "ab"));
}

TEST_F(LinkRendering, AnchoredText) {
    linkWith("x:{path}@{line}");
    struct Case {
        std::string_view text;
        std::string_view url;
    };
    const Case cases[] = {
        {"src/main.c#L42", "x:/w/src/main.c@42"},
        {"src/main.c", "x:/w/src/main.c@1"},
        {"src/main.c#Lx", "x:/w/src/main.c@1"},
        {"src/main.c#L", "x:/w/src/main.c@1"},
        {"src/main.c#L-3", "x:/w/src/main.c@1"},
        {"src/main.c#L 3", "x:/w/src/main.c@1"},
        {"a#L3#L7", "x:/w/a%23L3@7"},
        {"x#L0", "x:/w/x@0"},
        {"x#L+1_000", "x:/w/x@1000"},
        {"x#L1__0", "x:/w/x@1"},
        {"x#L18446744073709551616", "x:/w/x@1"},
        {"x#l5", "x:/w/x%23l5@1"},
        {"#L9", "x:/w/@9"},  // an empty path is joined like any other
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(hyperlinkAnchoredText(storage, c.text)), osc(c.url, c.text)) << c.text;
    }
}

TEST_F(LinkRendering, LinksOffReturnTheInput) {
    configureHyperlinks(io, envOf({{"ZODE_HYPERLINK", "never"}}), 0);
    const std::string input = "src/main.c#L4";
    std::string_view anchored = hyperlinkAnchoredText(storage, input);
    EXPECT_EQ(anchored.data(), input.data());
    EXPECT_EQ(anchored.size(), input.size());
    std::string_view plain = hyperlinkText(storage, "src/main.c", 4, input);
    EXPECT_EQ(plain.data(), input.data());
    EXPECT_EQ(plain.size(), input.size());
    // With links off the buffer is not even touched. Each test has a fresh fixture, so it started
    // empty.
    EXPECT_TRUE(storage.empty());
}

}  // namespace
}  // namespace prask

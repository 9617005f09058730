// The hyperlink decision: ZODE_HYPERLINK, the terminal test, the editor
// detection, the working directory and the lines written on the way.
#include "front/hyperlink_setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "front/hyperlink_fixture.h"
#include "support/temp_dir.h"
#include "system/run_state.h"
#include "system/trace.h"

namespace prask {
namespace {

using test::envOf;
using test::FakeIo;

// Drives configureHyperlinks with an environment table and a fake I/O layer, then looks at both of
// its results: the trace lines, collected in `lines`, and the settings it leaves in the global run
// state. A test changes `io` first, calls configure(), and then checks the returned lines or
// config(). Both the trace and the link settings outlive a test, so SetUp and TearDown have to put
// them in a known state.
class Hyperlinks : public ::testing::Test {
protected:
    // Sends trace output to `lines` and switches the link lens on, so each decision leaves a line
    // there.
    void SetUp() override {
        configureTrace(TraceConfig{.list = &lines, .mode = DiagnosticsMode::List,
                                   .preset_lenses = static_cast<uint32_t>(TraceLens::Link), .preset_given = true});
    }
    void TearDown() override {
        // The trace was given a pointer to `lines`, so it is reset before the fixture and its
        // vector go away.
        configureTrace(TraceConfig{});
        // A fresh layer, since the test may have changed the member. Mode 2 then turns links off
        // and empties the settings.
        FakeIo io;
        configureHyperlinks(io, EnvMap{}, 2);
    }
    // Runs the set-up and returns the lines it wrote.
    std::vector<std::string> configure(const std::map<std::string, std::string>& env, uint8_t jsonMode = 0) {
        // Lines from an earlier call would spoil the counts. The caller gets a copy, so its lines
        // survive the next call.
        lines.clear();
        configureHyperlinks(io, envOf(env), jsonMode);
        return lines;
    }
    // Refers to the global settings, so it shows the latest configure() call and not a snapshot.
    const LinkConfig& config() const { return runState.link_config; }

    FakeIo io;
    std::vector<std::string> lines;
};

// on(), off() and note() build whole lines including the newline, so the tests compare exact
// output. The escapes are the UTF-8 middle dot and, in note(), the em dash.
std::string on(std::string_view format) { return "link: on \xC2\xB7 " + std::string(format) + "\n"; }
std::string off(std::string_view reason) { return "link: off \xC2\xB7 " + std::string(reason) + "\n"; }
std::string note(std::string_view value, std::string_view reason) {
    return "prask: note: ignoring ZODE_HYPERLINK=" + std::string(value) + " \xE2\x80\x94 " + std::string(reason) +
           "\n";
}

TEST(VersionAtLeast, Readings) {
    struct Case {
        std::optional<std::string_view> text;
        uint32_t threshold;
        bool passes;
    };
    // With a '.', the reading is major * 100 + minor: "3.10" gives 310 and passes 304, though as a
    // decimal fraction it would be below 3.4. Without one the number is taken as it stands, so
    // "200400" meets 200400. A major number that does not read fails even against 0, while a bad
    // minor number counts as 0. 42949672.99 would come to 4294967299, just beyond 32 bits; it
    // still passes the largest threshold, where wrapping would leave 3.
    const Case cases[] = {
        {std::nullopt, 0, false},
        {"", 0, false},
        {"3.4", 304, true},
        {"3.3", 304, false},
        {"3.10", 304, true},
        {"3.3a", 300, true},   // an unreadable minor number reads as 0
        {"3.3a", 301, false},
        {"3.4.1", 304, true},  // only up to the second '.'
        {"+3._4", 300, true},  // '_' must stand between digits: the minor number reads as 0
        {"+3._4", 301, false},
        {"200400", 200400, true},
        {"200399", 200400, false},
        {"1_0.0", 1000, true},
        {"x.9", 0, false},
        {".5", 0, false},
        {"4294967295", 4294967295u, true},
        {"4294967296", 0, false},  // beyond 32 bits: the major number does not read
        // 42949673 * 100 is beyond 32 bits; wrapping would give 4.
        {"42949673.0", 304, true},
        {"42949672.99", 4294967295u, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(versionAtLeast(c.text, c.threshold), c.passes) << c.text.value_or("(none)") << " " << c.threshold;
    }
}

TEST(TerminalTest, Table) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        Env env;
        bool passes;
    };
    // The rows fix an order. A missing or dumb TERM fails whatever else is set. With TMUX present,
    // even empty, only the tmux version counts. Apple_Terminal is refused despite a kitty
    // variable, but an unknown TERM_PROGRAM lets the other variables decide. tmux named without
    // TMUX passes at 3.0, below the limit inside tmux. KONSOLE_VERSION 20.04 reads as 20 * 100 + 4
    // = 2004, far below 200400, and so fails.
    const Case cases[] = {
        {{}, false},
        {{{"TERM", "dumb"}, {"KITTY_WINDOW_ID", "1"}, {"TERM_PROGRAM", "WezTerm"}}, false},
        {{{"TERM", "xterm-256color"}}, false},
        {{{"TERM", ""}, {"WT_SESSION", ""}}, true},  // present counts, the empty value too
        {{{"TERM", "xterm"}, {"TMUX", "/tmp/t,1,0"}, {"TERM_PROGRAM", "tmux"}, {"TERM_PROGRAM_VERSION", "3.3"}},
         false},
        {{{"TERM", "xterm"}, {"TMUX", "/tmp/t,1,0"}, {"TERM_PROGRAM", "tmux"}, {"TERM_PROGRAM_VERSION", "3.4"}}, true},
        {{{"TERM", "xterm"}, {"TMUX", "/tmp/t,1,0"}, {"TERM_PROGRAM", "tmux"}, {"TERM_PROGRAM_VERSION", "3.10"}},
         true},
        {{{"TERM", "xterm"}, {"TMUX", "/tmp/t,1,0"}, {"TERM_PROGRAM", "tmux"}}, false},
        {{{"TERM", "xterm"}, {"TMUX", ""}, {"KITTY_WINDOW_ID", "1"}}, false},  // inside tmux only tmux decides
        {{{"TERM", "xterm"}, {"TERM_PROGRAM", "tmux"}, {"TERM_PROGRAM_VERSION", "3.0"}}, true},
        {{{"TERM", "xterm"}, {"TERM_PROGRAM", "Apple_Terminal"}, {"KITTY_WINDOW_ID", "1"}}, false},
        {{{"TERM", "xterm"}, {"TERM_PROGRAM", "iTerm.app"}}, true},
        {{{"TERM", "xterm"}, {"TERM_PROGRAM", "ghostty"}}, true},
        {{{"TERM", "xterm"}, {"TERM_PROGRAM", "Ghostty"}}, false},
        {{{"TERM", "xterm"}, {"TERM_PROGRAM", "other"}, {"ALACRITTY_WINDOW_ID", "3"}}, true},
        {{{"TERM", "xterm-kitty"}}, true},
        {{{"TERM", "xterm"}, {"KITTY_WINDOW_ID", "1"}}, true},
        {{{"TERM", "xterm"}, {"DOMTERM", ""}}, true},
        {{{"TERM", "xterm"}, {"KONSOLE_VERSION", "200400"}}, true},
        {{{"TERM", "xterm"}, {"KONSOLE_VERSION", "200399"}}, false},
        {{{"TERM", "xterm"}, {"KONSOLE_VERSION", "20.04"}}, false},
        {{{"TERM", "xterm"}, {"VTE_VERSION", "5000"}}, true},
        {{{"TERM", "xterm"}, {"VTE_VERSION", "4999"}}, false},
        {{{"TERM", "xterm"}, {"VTE_VERSION", "7200"}}, true},
    };
    // Failures name a row by its index, counted from 0 in table order.
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(terminalSupportsOsc8(envOf(cases[i].env)), cases[i].passes) << "case " << i;
    }
}

TEST(EditorDetection, Table) {
    using Env = std::map<std::string, std::string>;
    // Several rows expect these two. The remote form sends the editor through ssh to {host}, where
    // the local one opens the path directly.
    const std::string vscode = "vscode://file{path}:{line}:{column}";
    const std::string vscodeRemote = "vscode://vscode-remote/ssh-remote+{host}{path}:{line}:{column}";
    struct Case {
        Env env;
        std::string format;
    };
    // Editor signs come before kitty ones, so a VS Code path with KITTY_WINDOW_ID still gives
    // vscode. CURSOR_TRACE_ID wins over a Windsurf path, even when empty. In the askpass path both
    // "Cursor" and "cursor" match, but TERM_PROGRAM must be exactly "vscode". SSH_CONNECTION or
    // SSH_TTY, present with any value, selects a remote form; for code-insiders that is the plain
    // vscode one.
    const Case cases[] = {
        {{}, "file://{host}{path}"},
        {{{"KITTY_WINDOW_ID", "1"}}, "file://{host}{path}#{line}"},
        {{{"TERM", "xterm-kitty"}}, "file://{host}{path}#{line}"},
        {{{"VSCODE_GIT_ASKPASS_NODE", "/Applications/Cursor.app/Contents/Frameworks/Cursor Helper"},
          {"SSH_CONNECTION", "1 2 3 4"}},
         "cursor://vscode-remote/ssh-remote+{host}{path}:{line}:{column}"},
        {{{"VSCODE_GIT_ASKPASS_NODE", "/opt/cursor/node"}}, "cursor://file{path}:{line}:{column}"},
        {{{"CURSOR_TRACE_ID", ""}, {"VSCODE_GIT_ASKPASS_MAIN", "/opt/Windsurf/main.js"}},
         "cursor://file{path}:{line}:{column}"},
        {{{"VSCODE_GIT_ASKPASS_MAIN", "/opt/Windsurf/main.js"}}, "windsurf://file{path}:{line}:{column}"},
        {{{"VSCODE_GIT_ASKPASS_NODE", "/usr/share/VSCodium/node"}}, "vscodium://file{path}:{line}:{column}"},
        {{{"VSCODE_GIT_ASKPASS_NODE", "/usr/share/code-insiders/node"}},
         "vscode-insiders://file{path}:{line}:{column}"},
        {{{"VSCODE_GIT_ASKPASS_NODE", "/usr/share/code-insiders/node"}, {"SSH_TTY", "/dev/pts/1"}}, vscodeRemote},
        // NODE wins over MAIN, even when empty.
        {{{"VSCODE_GIT_ASKPASS_NODE", ""}, {"VSCODE_GIT_ASKPASS_MAIN", "/cursor"}}, vscode},
        {{{"VSCODE_GIT_ASKPASS_NODE", "/usr/share/code/node"}, {"KITTY_WINDOW_ID", "1"}}, vscode},
        {{{"TERM_PROGRAM", "vscode"}}, vscode},
        {{{"TERM_PROGRAM", "vscode"}, {"SSH_CONNECTION", ""}}, vscodeRemote},
        {{{"TERM_PROGRAM", "VSCode"}}, "file://{host}{path}"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(detectLinkFormat(envOf(cases[i].env)), cases[i].format) << "case " << i;
    }
}

TEST_F(Hyperlinks, DecisionOrder) {
    using Env = std::map<std::string, std::string>;
    // The smallest environment here that passes the terminal check; it also makes {line} part of
    // the default file format.
    const Env kitty{{"TERM", "xterm-kitty"}};
    struct Case {
        Env env;
        bool terminal;
        uint8_t json_mode;
        std::string line;
    };
    // "always" skips both terminal checks, so it works on a pipe and without TERM, but it yields
    // to a byte protocol and to a missing destination. A destination alone keeps the auto posture
    // and still needs a capable terminal. In "always,x:{path},y" only the first comma splits,
    // since "always" is a posture; "x:{path},always" starts with no posture and is one format,
    // comma included. An empty value acts like an unset one, without a note.
    const Case cases[] = {
        {{{"ZODE_HYPERLINK", "always"}}, false, 0, on("file://{host}{path}")},
        {{{"ZODE_HYPERLINK", "always"}}, true, 2, off("output is a byte protocol")},
        {{{"ZODE_HYPERLINK", "never,vscode"}, {"TERM", "xterm-kitty"}}, true, 0, off("turned off")},
        {{{"ZODE_HYPERLINK", "never"}}, true, 0, off("turned off")},
        {kitty, false, 0, off("stdout is not a terminal")},
        {{{"TERM", "xterm"}}, true, 0, off("terminal does not advertise OSC-8")},
        {kitty, true, 0, on("file://{host}{path}#{line}")},
        {{{"ZODE_HYPERLINK", "vscode"}, {"TERM", "xterm-kitty"}}, true, 0, on("vscode://file{path}:{line}:{column}")},
        {{{"ZODE_HYPERLINK", "vscode"}, {"TERM", "xterm"}}, true, 0, off("terminal does not advertise OSC-8")},
        {{{"ZODE_HYPERLINK", "none"}, {"TERM", "xterm-kitty"}}, true, 0, off("no usable destination")},
        {{{"ZODE_HYPERLINK", "always,none"}}, false, 0, off("no usable destination")},
        {{{"ZODE_HYPERLINK", "auto,zed://{path}"}, {"TERM", "xterm-kitty"}}, true, 0, on("zed://{path}")},
        {{{"ZODE_HYPERLINK", "always,file://{path}#L{line}"}}, false, 0, on("file://{path}#L{line}")},
        // A format holding ',' after a word that is no posture is taken whole.
        {{{"ZODE_HYPERLINK", "always,x:{path},y"}}, false, 0, on("x:{path},y")},
        {{{"ZODE_HYPERLINK", "x:{path},always"}, {"TERM", "xterm-kitty"}}, true, 0, on("x:{path},always")},
        {{{"ZODE_HYPERLINK", ""}, {"TERM", "xterm-kitty"}}, true, 0, on("file://{host}{path}#{line}")},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        // Set before configure(), which asks the layer while it decides.
        io.terminal = cases[i].terminal;
        std::vector<std::string> written = configure(cases[i].env, cases[i].json_mode);
        // Exactly one line also proves that no note was written, and it protects the index below.
        ASSERT_EQ(written.size(), 1u) << "case " << i;
        EXPECT_EQ(written[0], cases[i].line) << "case " << i;
        // The expected flag follows from the expected line, so the trace and the settings cannot
        // disagree unnoticed.
        EXPECT_EQ(config().enabled, cases[i].line.starts_with("link: on") ? 1 : 0) << "case " << i;
    }
}

TEST_F(Hyperlinks, BadValuesAreNotedAndIgnored) {
    struct Case {
        std::string value;
        std::string reason;
    };
    // Two postures are an error even though each word is valid alone. In "never,x:{paht}" the
    // posture is fine and the format is not, and the reason is the format parser's own message.
    // "Never" is no posture because of its capital, so it is reported as an unknown alias.
    const Case cases[] = {
        {"always,never", "a hyperlink value names a posture once, as 'WHEN' or 'WHEN,WHERE'"},
        {"never,auto", "a hyperlink value names a posture once, as 'WHEN' or 'WHEN,WHERE'"},
        {"vscod",
         "unknown hyperlink alias 'vscod' (known: cursor, cursor-remote, default, file, grep+, kitty, macvim, none, "
         "textmate, vscode, vscode-insiders, vscode-remote, vscodium, windsurf, zed; or write a format like "
         "'vscode://file{path}:{line}:{column}')"},
        {"never,x:{paht}", "unknown variable '{paht}' (known: path, line, column, host, wslprefix)"},
        {"always,/x/{path}", "a hyperlink format must start with a URL scheme (e.g. 'file://')"},
        {"x:{column}{path}", "{column} is meaningless without {line}"},
        {"Never", "unknown hyperlink alias 'Never' (known: cursor, cursor-remote, default, file, grep+, kitty, "
                  "macvim, none, textmate, vscode, vscode-insiders, vscode-remote, vscodium, windsurf, zed; or "
                  "write a format like 'vscode://file{path}:{line}:{column}')"},
    };
    for (const Case& c : cases) {
        // The whole value is dropped: the default auto decision follows, even
        // when the value began with "never" or "always".
        io.terminal = true;
        std::vector<std::string> written = configure({{"ZODE_HYPERLINK", c.value}, {"TERM", "xterm-kitty"}});
        ASSERT_EQ(written.size(), 2u) << c.value;
        // The note comes first, then the decision made without the value. The note quotes the
        // value whole, not just the bad word.
        EXPECT_EQ(written[0], note(c.value, c.reason));
        EXPECT_EQ(written[1], on("file://{host}{path}#{line}"));
        io.terminal = false;
        // The note is written even when the output is a byte protocol. This run is neither on a
        // terminal nor has a TERM, yet the byte protocol is the reason given, so that check comes
        // first.
        written = configure({{"ZODE_HYPERLINK", c.value}}, 2);
        ASSERT_EQ(written.size(), 2u) << c.value;
        EXPECT_EQ(written[0], note(c.value, c.reason));
        EXPECT_EQ(written[1], off("output is a byte protocol"));
    }
}

TEST_F(Hyperlinks, NoteWithoutTheLinkLens) {
    // Replaces the trace from SetUp with one that lacks the link lens. Decisions are then silent,
    // so the bad value leaves one line, its note, and the good run leaves none.
    configureTrace(TraceConfig{.list = &lines, .mode = DiagnosticsMode::List, .preset_given = true});
    EXPECT_EQ(configure({{"ZODE_HYPERLINK", "vscod,x"}, {"TERM", "xterm-kitty"}}).size(), 1u);
    EXPECT_EQ(configure({{"TERM", "xterm-kitty"}}).size(), 0u);
}

TEST_F(Hyperlinks, SettingsOfAnEnabledRun) {
    // No PWD is given, so the directory is the real path from FakeIo. The format splits into six
    // pieces: "x:", host, "|", prefix, "|" and path.
    configure({{"ZODE_HYPERLINK", "always,x:{host}|{wslprefix}|{path}"}, {"WSL_DISTRO_NAME", "Ubuntu"},
               {"ZODE_HYPERLINK_SCOPE", "row"}});
    ASSERT_EQ(config().enabled, 1);
    EXPECT_EQ(config().cwd, "/home/u");
    EXPECT_EQ(config().host, "box");
    EXPECT_EQ(config().wsl_prefix, "wsl$/Ubuntu");
    EXPECT_EQ(config().scope, LinkScope::Row);
    ASSERT_EQ(config().pieces.size(), 6u);
    EXPECT_EQ(config().pieces[0].text, "x:");
    EXPECT_EQ(config().pieces[1].kind, LinkPieceKind::Host);

    // Host and WSL prefix only when the format names them.
    io.host_queries = 0;
    configure({{"ZODE_HYPERLINK", "always,x:{path}"}, {"WSL_DISTRO_NAME", "Ubuntu"}});
    EXPECT_EQ(io.host_queries, 0);
    EXPECT_EQ(config().host, "");
    EXPECT_EQ(config().wsl_prefix, "");
    configure({{"ZODE_HYPERLINK", "always,x:{wslprefix}{path}"}});
    EXPECT_EQ(config().wsl_prefix, "");
    // A variable that is set but empty still yields the bare "wsl$/", unlike the unset one just
    // before.
    configure({{"ZODE_HYPERLINK", "always,x:{wslprefix}{path}"}, {"WSL_DISTRO_NAME", ""}});
    EXPECT_EQ(config().wsl_prefix, "wsl$/");

    // A host name is cut at its first NUL and at 64 bytes; a failed query leaves it empty.
    io.host = std::string("a\0b", 3);
    configure({{"ZODE_HYPERLINK", "always"}});
    EXPECT_EQ(config().host, "a");
    io.host = std::string(70, 'h');
    configure({{"ZODE_HYPERLINK", "always"}});
    EXPECT_EQ(config().host, std::string(64, 'h'));
    io.host = fail(Error::AccessDenied);
    configure({{"ZODE_HYPERLINK", "always"}});
    EXPECT_EQ(config().enabled, 1);
    EXPECT_EQ(config().host, "");

    // Off leaves every field empty.
    configure({{"ZODE_HYPERLINK", "never"}, {"ZODE_HYPERLINK_SCOPE", "row"}});
    EXPECT_EQ(config().enabled, 0);
    EXPECT_TRUE(config().pieces.empty());
    EXPECT_EQ(config().cwd, "");
    // An off run ignores the scope variable. Its scope is Path, not the Prefix that an enabled run
    // takes when the variable is unset.
    EXPECT_EQ(config().scope, LinkScope::Path);
}

TEST_F(Hyperlinks, Scope) {
    // Only the exact words "path" and "row" are recognised. Another case, a leading space or no
    // value at all gives Prefix, and no error is raised.
    const std::pair<std::optional<std::string>, LinkScope> cases[] = {
        {std::nullopt, LinkScope::Prefix}, {"path", LinkScope::Path}, {"row", LinkScope::Row},
        {"Path", LinkScope::Prefix},       {"prefix", LinkScope::Prefix}, {" row", LinkScope::Prefix},
    };
    for (const auto& [value, scope] : cases) {
        std::map<std::string, std::string> env{{"ZODE_HYPERLINK", "always"}};
        // nullopt leaves the variable out of the environment, which differs from setting it to an
        // empty string.
        if (value) env["ZODE_HYPERLINK_SCOPE"] = *value;
        configure(env);
        EXPECT_EQ(config().scope, scope) << value.value_or("(unset)");
    }
}

TEST_F(Hyperlinks, WorkingDirectory) {
    const std::map<std::string, std::string> always{{"ZODE_HYPERLINK", "always"}};
    // The root is stored as an empty string. Joining adds the '/' itself, so src/x.c becomes
    // /src/x.c and not //src/x.c.
    io.real_path = "/";
    configure(always);
    EXPECT_EQ(config().cwd, "");
    // Without a known directory links stay on and the base is empty, the same value as for the
    // root.
    io.real_path = std::nullopt;
    configure(always);
    EXPECT_EQ(config().enabled, 1);
    EXPECT_EQ(config().cwd, "");
    // A path of 4097 bytes is dropped as a whole, not cut, since a shortened path would name
    // another directory.
    io.real_path = std::string(4097, 'd');
    configure(always);
    EXPECT_EQ(config().cwd, "");
    // PWD equal to the real path is taken as it stands, trailing '/' removed.
    io.real_path = "/home/u";
    std::map<std::string, std::string> env = always;
    env["PWD"] = "/home/u//";
    configure(env);
    EXPECT_EQ(config().cwd, "/home/u");
}

// PWD is kept when it names the working directory through a symbolic link, and
// only then: the same inode on another device is another directory.
TEST_F(Hyperlinks, PwdThroughASymbolicLink) {
    test::TempDir dir;
    dir.mkdir("real/work");
    dir.mkdir("other");
    std::filesystem::create_directory_symlink(dir.path() / "real/work", dir.path() / "link");
    // Declared after `dir`, so it is destroyed first, while the directory still exists.
    test::ScopedCwd cwd(dir.path() / "real/work");

    // Uses the real file system through IoLayer and changes two answers only: standard output
    // counts as a terminal, and devices can be shifted to imitate another file system.
    struct RealIo : IoLayer {
        uint64_t device_bias = 0;  // added to the device of every path but "."
        bool isTerminal(int) override { return true; }
        Result<FileStatus> statPath(const char* path) override {
            Result<FileStatus> status = IoLayer::statPath(path);
            // "." keeps its true device, so a bias makes the two sides of the comparison differ
            // while their inodes stay equal. A failed status has no device to change and is passed
            // on.
            if (status && std::string_view(path) != ".") status->device += device_bias;
            return status;
        }
    } real;
    // The expected value when PWD is refused. It is made canonical because the temporary directory
    // may itself lie behind a symbolic link.
    const std::string resolved = std::filesystem::canonical(dir.path() / "real/work").string();
    // Captures by reference, so a later change of device_bias takes effect. It returns a copy,
    // because the next call rewrites the settings. nullopt leaves PWD unset.
    auto cwdWith = [&](std::optional<std::string> pwd) {
        EnvMap env = envOf({{"ZODE_HYPERLINK", "always"}});
        if (pwd) env.set("PWD", *pwd);
        configureHyperlinks(real, env, 0);
        return std::string(config().cwd);
    };
    const std::string link = dir.str() + "/link";
    // The link and "." have the same device and inode, so the spelling in PWD is kept although it
    // differs from the resolved path.
    EXPECT_EQ(cwdWith(link), link);
    EXPECT_EQ(cwdWith(link + "/"), link);
    EXPECT_EQ(cwdWith(std::nullopt), resolved);
    EXPECT_EQ(cwdWith(""), resolved);
    // An existing directory, but not the current one, so its inode differs. The missing path below
    // has no status to compare at all. Both fall back to the resolved path.
    EXPECT_EQ(cwdWith(dir.str() + "/other"), resolved);
    EXPECT_EQ(cwdWith(dir.str() + "/missing"), resolved);
    EXPECT_EQ(cwdWith("link"), resolved);  // not absolute
    real.device_bias = 1;
    // The same PWD that was accepted above is now refused: the inode still matches, but the device
    // is off by one.
    EXPECT_EQ(cwdWith(link), resolved);
}

}  // namespace
}  // namespace prask

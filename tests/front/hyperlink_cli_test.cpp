// Hyperlinks through a whole run: the front end configures them after the
// verb is resolved, and the decision depends on standard output being a
// terminal, so these runs put it on a pseudo-terminal.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "support/pty_program.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

// Trace line expected when TERM is xterm-kitty and nothing else picks a destination. The bytes C2
// B7 are the UTF-8 middle dot. The braces are literal: the trace shows the format itself, not a
// filled-in URL.
const std::string kOnKitty = "link: on \xC2\xB7 file://{host}{path}#{line}\n";

// Expected bytes of one link: the opening sequence with empty parameters, closed by ESC backslash,
// then the shown text, then the same sequence with an empty URL, which ends the link. Nothing is
// escaped here, so `url` must already be percent-encoded.
std::string osc(std::string_view url, std::string_view text) {
    return "\x1b]8;;" + std::string(url) + "\x1b\\" + std::string(text) + "\x1b]8;;\x1b\\";
}

std::string hostName() {
    // One byte longer than the length passed below and zero-filled, so a name cut at 64 bytes
    // still ends in NUL.
    char buffer[65] = {};
    ::gethostname(buffer, 64);
    return buffer;
}

ProgramOptions inDir(const TempDir& dir, std::vector<std::string> env) {
    // Makes the run write its "link: ..." decision to standard error. A test that wants to see
    // only notes builds its options without this helper.
    env.push_back("ZODE_TRACE=link");
    return {.env = std::move(env), .cwd = dir.str()};
}

TEST(HyperlinkRun, AutoOnATerminal) {
    TempDir dir;
    // The runs are given no PWD, so links carry the resolved directory. The temporary directory
    // may itself lie behind a symbolic link, hence the canonical form.
    const std::string cwd = std::filesystem::canonical(dir.path()).string();
    ProgramResult r = runProbeOnPty({"front", "link", "src/a b.c#L3", "x\ty"}, inDir(dir, {"TERM=xterm-kitty"}));
    // "#L3" leaves the path and fills {line}, while the shown text keeps it. The second word holds
    // a tab, so it is printed without a link.
    EXPECT_EQ(r.out, osc("file://" + hostName() + cwd + "/src/a%20b.c#3", "src/a b.c#L3") + "\nx\ty\n");
    EXPECT_EQ(r.err, kOnKitty + "run: link\n");
    EXPECT_EQ(r.status, 0);

    // The same run into a pipe, and on the terminal with --json anywhere.
    r = runProbe({"front", "link", "src/a.c"}, inDir(dir, {"TERM=xterm-kitty"}));
    EXPECT_EQ(r.out, "src/a.c\n");
    EXPECT_EQ(r.err, "link: off \xC2\xB7 stdout is not a terminal\nrun: link\n");
    // --json counts even after "--". It is missing from the printed words, whereas "--" is
    // printed.
    r = runProbeOnPty({"front", "link", "src/a.c", "--", "--json"}, inDir(dir, {"TERM=xterm-kitty"}));
    EXPECT_EQ(r.out, "src/a.c\n--\n");
    EXPECT_EQ(r.err, "link: off \xC2\xB7 output is a byte protocol\nrun: link\n");
}

TEST(HyperlinkRun, TerminalsOnAPty) {
    struct Case {
        std::vector<std::string> env;
        std::string line;
    };
    const std::string noOsc8 = "link: off \xC2\xB7 terminal does not advertise OSC-8\n";
    // The tmux rows differ only in version, 3.3 against 3.4. The empty WT_SESSION shows that
    // presence is enough, and SSH_CONNECTION turns the Cursor destination into its remote form.
    const Case cases[] = {
        {{"TERM=xterm", "TMUX=/tmp/tmux,1,0", "TERM_PROGRAM=tmux", "TERM_PROGRAM_VERSION=3.3"}, noOsc8},
        {{"TERM=xterm", "TMUX=/tmp/tmux,1,0", "TERM_PROGRAM=tmux", "TERM_PROGRAM_VERSION=3.4"},
         "link: on \xC2\xB7 file://{host}{path}\n"},
        {{"TERM=xterm", "TERM_PROGRAM=Apple_Terminal", "KITTY_WINDOW_ID=1"}, noOsc8},
        {{"TERM=dumb", "KITTY_WINDOW_ID=1"}, noOsc8},
        {{"TERM=xterm", "VTE_VERSION=7600", "ZODE_HYPERLINK=vscode"},
         "link: on \xC2\xB7 vscode://file{path}:{line}:{column}\n"},
        {{"TERM=xterm", "WT_SESSION=", "VSCODE_GIT_ASKPASS_NODE=/opt/Cursor/node", "SSH_CONNECTION=a"},
         "link: on \xC2\xB7 cursor://vscode-remote/ssh-remote+{host}{path}:{line}:{column}\n"},
        {{"TERM=xterm-kitty", "ZODE_HYPERLINK=none"}, "link: off \xC2\xB7 no usable destination\n"},
        {{"TERM=xterm-kitty", "ZODE_HYPERLINK=never,vscode"}, "link: off \xC2\xB7 turned off\n"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        ProgramResult r = runProbeOnPty({"front", "link"}, inDir(dir, c.env));
        // front() and back() need at least one entry in each row's env.
        EXPECT_EQ(r.err, c.line + "run: link\n") << c.env[0] << " " << c.env.back();
    }
}

TEST(HyperlinkRun, BadValueNotedWithoutTheLens) {
    TempDir dir;
    ProgramResult r = runProbeOnPty({"front", "link", "a#L2"},
                                    {.env = {"TERM=xterm-kitty", "ZODE_HYPERLINK=always,never"}, .cwd = dir.str()});
    EXPECT_EQ(r.err,
              "prask: note: ignoring ZODE_HYPERLINK=always,never \xE2\x80\x94 a hyperlink value names a posture "
              "once, as 'WHEN' or 'WHEN,WHERE'\nrun: link\n");
    // The default auto decision follows.
    EXPECT_EQ(r.out.substr(0, 5), "\x1b]8;;");
}

TEST(HyperlinkRun, PwdThroughASymbolicLink) {
    TempDir dir;
    dir.mkdir("real");
    std::filesystem::create_directory_symlink(dir.path() / "real", dir.path() / "link");
    const std::string link = dir.str() + "/link";
    // The path is reduced as text: link/../x/./y loses "link" to ".." and "." vanishes, leaving
    // x/y. Starting from "real" would give the same, so the next run, without "..", shows which
    // base was used.
    ProgramResult r = runProbe({"front", "link", "../x/./y#L5"},
                               {.env = {"ZODE_HYPERLINK=always,x-test:{path}@{line}", "PWD=" + link},
                                .cwd = dir.str() + "/real"});
    EXPECT_EQ(r.out, osc("x-test:" + dir.str() + "/x/y@5", "../x/./y#L5") + "\n");
    r = runProbe({"front", "link", "y"},
                 {.env = {"ZODE_HYPERLINK=always,x-test:{path}", "PWD=" + link}, .cwd = dir.str() + "/real"});
    EXPECT_EQ(r.out, osc("x-test:" + link + "/y", "y") + "\n");
}

// The set-up runs before dispatch, so a word that is no verb still gets it.
TEST(HyperlinkRun, UnknownVerbAfterTheSetUp) {
    ProgramResult r = runPraskOnPty({"-x"}, {.env = {"ZODE_TRACE=link", "TERM=xterm"}});
    EXPECT_EQ(r.err, "link: off \xC2\xB7 terminal does not advertise OSC-8\n"
                     "prask: unknown verb '-x' (provenance | prask; --help)\n");
    EXPECT_EQ(r.status, 2);
    // Early flags come before it.
    r = runPrask({"--version"}, {.env = {"ZODE_TRACE=link"}});
    EXPECT_EQ(r.err, "");
}

}  // namespace
}  // namespace prask::test

/*
 * Settles whether paths in the output become links, and publishes the answer in
 * runState.link_config. configureHyperlinks drives it: it reads the user's wishes, returns early
 * at the first reason against links, then picks a template, gathers the directory, host and WSL
 * values, parses the template and installs the result. The installed config only views strings, so
 * installLinkConfig changes the config and their owner together, on the refusing paths too. The
 * detection functions depend on nothing but the environment map.
 */
#include "front/hyperlink_setup.h"

#include <memory>
#include <string>

#include "common/bytes.h"
#include "common/quoted_text.h"
#include "front/hyperlink_format.h"
#include "system/diagnostics.h"
#include "system/env_map.h"
#include "system/io_layer.h"
#include "system/run_state.h"

namespace prask {
namespace {

// The values of TERM_PROGRAM taken as a promise of OSC-8 support.
constexpr std::string_view kOsc8TerminalPrograms[] = {
    "iTerm.app", "WezTerm", "ghostty", "vscode", "Hyper", "rio", "tabby", "WarpTerminal", "mintty", "tmux",
};

// A real path longer than this counts as unknown.
constexpr size_t kMaxCwdBytes = 4096;
constexpr size_t kMaxHostBytes = 64;

// What configureHyperlinks installs: owns every byte RunState.link_config
// views. Never freed while installed; a later set-up (tests) replaces it.
struct LinkSettings {
    LinkFormat format;
    // Has no trailing '/'; empty for the root directory and when no directory could be found.
    std::string cwd;
    // Stays empty unless the template contains "{host}".
    std::string host;
    std::string wsl_prefix;
};

// A plain pointer runs no destructor at exit, so the viewed bytes stay readable until the process
// is gone.
constinit LinkSettings* installedSettings = nullptr;

// Takes ownership of the settings. Null installs a default-constructed config, in which case the
// scope argument is not used.
void installLinkConfig(std::unique_ptr<LinkSettings> settings, LinkScope scope) {
    LinkConfig config;
    if (settings) {
        // These views point into the heap object itself. Handing over the unique_ptr does not move
        // that object, so even short strings stored inside it keep their address.
        config = LinkConfig{
            .pieces = settings->format.pieces,
            .cwd = settings->cwd,
            .host = settings->host,
            .wsl_prefix = settings->wsl_prefix,
            .scope = scope,
            .enabled = 1,
        };
    }
    // The new config goes in before the old settings are deleted; the other way round, link_config
    // would for a moment view freed bytes.
    runState.link_config = config;
    delete installedSettings;
    installedSettings = settings.release();
}

bool present(const EnvMap& env, std::string_view name) { return env.get(name).has_value(); }

bool containsIgnoreAsciiCase(std::string_view haystack, std::string_view needle) {
    if (needle.size() > haystack.size()) return false;
    for (size_t at = 0; at + needle.size() <= haystack.size(); ++at) {
        if (equalsIgnoreAsciiCase(haystack.substr(at, needle.size()), needle)) return true;
    }
    return false;
}

// A number as the version readers accept it: an optional leading '+', then
// digits with '_' allowed between two of them.
std::optional<uint64_t> readVersionNumber(std::string_view text) {
    // Only one sign is dropped, so "+3" is read as "3".
    if (!text.empty() && text[0] == '+') text.remove_prefix(1);
    return parseDecimalDigits(text, UINT32_MAX);
}

struct Posture {
    LinkWhen when = LinkWhen::Auto;
    std::optional<std::string_view> where;  // a format given by ZODE_HYPERLINK (may be empty)
};

// ZODE_HYPERLINK as WHEN, WHERE or WHEN,WHERE. A bad value is noted and
// ignored as a whole.
Posture readLinkPosture(const EnvMap& env) {
    std::optional<std::string_view> value = env.get("ZODE_HYPERLINK");
    if (!value || value->empty()) return {};
    std::string_view text = *value;
    size_t comma = text.find(',');
    // Without a comma the position is npos, and the head is the whole text.
    std::string_view head = text.substr(0, comma);
    LinkWord word;
    Posture posture;
    std::optional<LinkWhen> headWhen = parseLinkWhen(head);
    // The comma separates two parts only when a valid WHEN stands before it. Otherwise the text is
    // classified whole, so a template may itself contain a comma.
    if (comma != std::string_view::npos && headWhen) {
        posture.when = *headWhen;
        word = classifyLinkWord(text.substr(comma + 1));
        // A second WHEN after the comma is turned into an error, so that it takes the same noted
        // path as an unreadable word.
        if (std::holds_alternative<LinkWhen>(word)) {
            word = LinkWordError{"a hyperlink value names a posture once, as 'WHEN' or 'WHEN,WHERE'"};
        }
    } else {
        word = classifyLinkWord(text);
        if (const LinkWhen* when = std::get_if<LinkWhen>(&word)) posture.when = *when;
    }
    if (const LinkWordError* error = std::get_if<LinkWordError>(&word)) {
        writeLinkNote(text, error->message);
        // Drops a valid WHEN along with the bad part, leaving Auto and no template.
        return {};
    }
    if (const LinkDestination* destination = std::get_if<LinkDestination>(&word)) posture.where = destination->format;
    return posture;
}

// An unset or unknown value falls back to Prefix without a note, unlike a bad ZODE_HYPERLINK.
LinkScope readLinkScope(const EnvMap& env) {
    std::optional<std::string_view> value = env.get("ZODE_HYPERLINK_SCOPE");
    if (value == "path") return LinkScope::Path;
    if (value == "row") return LinkScope::Row;
    return LinkScope::Prefix;
}

bool sameDirectory(IoLayer& io, const std::string& path) {
    Result<FileStatus> named = io.statPath(path.c_str());
    Result<FileStatus> here = io.statPath(".");
    // Inode numbers are unique only within one device, so both must match.
    return named && here && named->is_directory && named->device == here->device && named->inode == here->inode;
}

// The real path of ".", or PWD when it names the same directory, so that a
// logical path through a symbolic link is kept; without trailing '/'.
std::string findLinkCwd(IoLayer& io, const EnvMap& env) {
    std::string cwd;
    // A failed or overlong real path leaves cwd empty, but PWD can still supply one below.
    if (Result<std::string> real = io.realPath("."); real && real->size() <= kMaxCwdBytes) cwd = std::move(*real);
    std::optional<std::string_view> pwd = env.get("PWD");
    // PWD is inherited and may be stale, so it counts only if absolute and shown to be this
    // directory. The text comparison comes first and spares two stat calls when it matches.
    if (pwd && !pwd->empty() && (*pwd)[0] == '/' && (*pwd == cwd || sameDirectory(io, std::string(*pwd)))) {
        cwd = *pwd;
    }
    while (!cwd.empty() && cwd.back() == '/') cwd.pop_back();
    return cwd;
}

std::string findLinkHost(IoLayer& io) {
    Result<std::string> name = io.hostName();
    if (!name) return {};
    std::string_view host = *name;
    // Without a NUL, find gives npos and the name is kept whole.
    host = host.substr(0, host.find('\0'));
    return std::string(host.substr(0, kMaxHostBytes));
}

}  // namespace

bool versionAtLeast(std::optional<std::string_view> text, uint32_t threshold) {
    if (!text) return false;
    size_t dot = text->find('.');
    std::optional<uint64_t> major = readVersionNumber(text->substr(0, dot));
    if (!major) return false;
    // In 64 bits: a major number near the u32 limit times 100 must not wrap
    // around to a small value.
    uint64_t value = *major;
    // A bare major is not scaled: "3" stays 3 and fails a threshold of 304, while "3.0" becomes
    // 300.
    if (dot != std::string_view::npos) {
        std::string_view rest = text->substr(dot + 1);
        // Anything after a second dot is cut off, so "3.4.1" gives minor 4 and the value 304.
        uint64_t minor = readVersionNumber(rest.substr(0, rest.find('.'))).value_or(0);
        value = value * 100 + minor;
    }
    return value >= threshold;
}

bool terminalSupportsOsc8(const EnvMap& env) {
    std::optional<std::string_view> term = env.get("TERM");
    if (!term || *term == "dumb") return false;
    std::optional<std::string_view> program = env.get("TERM_PROGRAM");
    // Inside tmux the other variables may have been inherited from the outer terminal, so tmux has
    // to name itself and be at least 3.4. This test must therefore precede all the positive ones.
    if (present(env, "TMUX") && (program != "tmux" || !versionAtLeast(env.get("TERM_PROGRAM_VERSION"), 304))) {
        return false;
    }
    if (program) {
        // Refuses at once, before a leftover variable from the list below could say yes. A program
        // name that is merely unknown goes on to that list.
        if (*program == "Apple_Terminal") return false;
        for (std::string_view known : kOsc8TerminalPrograms) {
            if (*program == known) return true;
        }
    }
    // Presence alone counts for the identifiers, even with an empty value. The two version
    // variables carry no dot and are compared whole, so a VTE_VERSION of 5002 passes.
    return present(env, "KITTY_WINDOW_ID") || *term == "xterm-kitty" || present(env, "WT_SESSION") ||
           present(env, "ALACRITTY_WINDOW_ID") || present(env, "DOMTERM") ||
           versionAtLeast(env.get("KONSOLE_VERSION"), 200400) || versionAtLeast(env.get("VTE_VERSION"), 5000);
}

std::string_view detectLinkFormat(const EnvMap& env) {
    std::optional<std::string_view> askpass = env.get("VSCODE_GIT_ASKPASS_NODE");
    // The second variable is asked only when the first is absent; a first one that is set but
    // empty still counts as the answer.
    if (!askpass) askpass = env.get("VSCODE_GIT_ASKPASS_MAIN");
    std::string_view v = askpass.value_or("");
    std::string_view editor;
    // The order decides between overlapping signs: with CURSOR_TRACE_ID set, a path containing
    // "windsurf" still yields cursor. A path that matches no name falls through to plain vscode.
    if (askpass && containsIgnoreAsciiCase(v, "cursor")) editor = "cursor";
    else if (present(env, "CURSOR_TRACE_ID")) editor = "cursor";
    else if (askpass && containsIgnoreAsciiCase(v, "windsurf")) editor = "windsurf";
    else if (askpass && containsIgnoreAsciiCase(v, "vscodium")) editor = "vscodium";
    else if (askpass && containsIgnoreAsciiCase(v, "insiders")) editor = "vscode-insiders";
    else if (askpass || env.get("TERM_PROGRAM") == "vscode") editor = "vscode";

    std::string_view alias;
    if (!editor.empty()) {
        bool remote = present(env, "SSH_CONNECTION") || present(env, "SSH_TTY");
        // Over SSH every editor but cursor shares one alias, so windsurf becomes "vscode-remote".
        alias = !remote ? editor : editor == "cursor" ? "cursor-remote" : "vscode-remote";
    } else {
        alias = present(env, "KITTY_WINDOW_ID") || env.get("TERM") == "xterm-kitty" ? "kitty" : "file";
    }
    // The lookup is dereferenced without a test, so each alias chosen above has to be one that
    // lookupLinkAlias knows.
    return *lookupLinkAlias(alias);
}

void writeLinkNote(std::string_view value, std::string_view reason) {
    std::string shown;
    emitDiagnostic(
        {"prask: note: ignoring ZODE_HYPERLINK=", terminalSafeText(shown, value), " \xE2\x80\x94 ", reason, "\n"});
}

void writeLinkTraceLine(bool on, std::string_view detail) {
    // The lens is tested here, so callers can report unconditionally.
    if (!traceOn(TraceLens::Link)) return;
    emitDiagnostic({"link: ", on ? "on" : "off", " \xC2\xB7 ", detail, "\n"});
}

void configureHyperlinks(IoLayer& io, const EnvMap& env, uint8_t json_mode) {
    // Read before any refusal, so a bad value is noted even in runs that end up without links.
    Posture posture = readLinkPosture(env);
    LinkScope scope = readLinkScope(env);
    // Installing null also clears what an earlier set-up left behind.
    auto off = [](std::string_view reason) {
        writeLinkTraceLine(false, reason);
        installLinkConfig(nullptr, LinkScope::Path);
    };
    // Comes before the posture tests, so no value of ZODE_HYPERLINK can put links into this
    // output.
    if (json_mode == 2) return off("output is a byte protocol");
    if (posture.when == LinkWhen::Never) return off("turned off");
    // Only Auto depends on the terminal; a posture that is neither Never nor Auto gets links even
    // into a pipe.
    if (posture.when == LinkWhen::Auto) {
        if (!io.isTerminal(1)) return off("stdout is not a terminal");
        if (!terminalSupportsOsc8(env)) return off("terminal does not advertise OSC-8");
    }

    // A template that was given but is empty still suppresses detection, and is then refused below
    // as unusable.
    std::string_view format = posture.where ? *posture.where : detectLinkFormat(env);
    auto settings = std::make_unique<LinkSettings>();
    settings->cwd = findLinkCwd(io, env);
    // The host name is fetched only for a template that uses it, sparing other runs the system
    // call.
    if (format.find("{host}") != std::string_view::npos) settings->host = findLinkHost(io);
    std::optional<std::string_view> distro = env.get("WSL_DISTRO_NAME");
    if (distro && format.find("{wslprefix}") != std::string_view::npos) {
        // A distro named "Ubuntu" gives "wsl$/Ubuntu".
        settings->wsl_prefix = std::string("wsl$/").append(*distro);
    }
    auto parsed = parseLinkFormat(format);
    // On refusal the half-filled settings die with their unique_ptr; nothing has been published
    // yet.
    if (format.empty() || !parsed) return off("no usable destination");
    settings->format = std::move(*parsed);
    writeLinkTraceLine(true, format);
    installLinkConfig(std::move(settings), scope);
}

}  // namespace prask

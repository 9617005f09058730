#include "impact/languages/go_builds.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"

namespace prask {
namespace {

constexpr std::array<std::string_view, 17> kSystems = {
    "aix",  "android", "darwin", "dragonfly", "freebsd", "hurd",  "illumos", "ios", "js",
    "linux", "nacl",   "netbsd", "openbsd",   "plan9",   "solaris", "windows", "zos"};

constexpr std::array<std::string_view, 24> kArchitectures = {
    "386",     "amd64",   "amd64p32", "arm",   "armbe",     "arm64",       "arm64be", "loong64",
    "mips",    "mipsle",  "mips64",   "mips64le", "mips64p32", "mips64p32le", "ppc",     "ppc64",
    "ppc64le", "riscv",   "riscv64",  "s390",  "s390x",     "sparc",       "sparc64", "wasm"};

constexpr uint64_t kAllSystems = (uint64_t{1} << kSystems.size()) - 1;
constexpr uint64_t kAllArchitectures = ((uint64_t{1} << kArchitectures.size()) - 1) << 32;
constexpr uint64_t kEverywhere = kAllSystems | kAllArchitectures;

uint64_t systemBit(std::string_view name) {
    const auto found = std::ranges::find(kSystems, name);
    return found == kSystems.end() ? 0 : uint64_t{1} << (found - kSystems.begin());
}

// The systems a system's tag builds for: `linux` holds on android too,
// `solaris` on illumos, `darwin` on ios; `unix` on every Unix.
uint64_t systemsOf(std::string_view tag) {
    if (tag == "unix") {
        uint64_t unix = 0;
        for (std::string_view name : {"aix", "android", "darwin", "dragonfly", "freebsd", "hurd", "illumos", "ios",
                                      "linux", "netbsd", "openbsd", "solaris"}) {
            unix |= systemBit(name);
        }
        return unix;
    }
    uint64_t bits = systemBit(tag);
    if (tag == "linux") bits |= systemBit("android");
    if (tag == "solaris") bits |= systemBit("illumos");
    if (tag == "darwin") bits |= systemBit("ios");
    return bits;
}

uint64_t architectureOf(std::string_view tag) {
    const auto found = std::ranges::find(kArchitectures, tag);
    return found == kArchitectures.end() ? 0 : uint64_t{1} << (32 + (found - kArchitectures.begin()));
}

// The platforms a tag holds on, systems times architectures; a tag that is
// neither may hold anywhere.
uint64_t platformsOf(std::string_view tag) {
    if (const uint64_t systems = systemsOf(tag)) return systems | kAllArchitectures;
    if (const uint64_t architecture = architectureOf(tag)) return architecture | kAllSystems;
    return kEverywhere;
}

// A build line's expression, read as a set of platforms. Sets are kept as
// systems times architectures: a union or a complement that is no such
// product widens to one, so two sets found apart never meet.
class BuildExpression {
public:
    explicit BuildExpression(std::string_view text) : text_(text) {}

    uint64_t read() {
        const uint64_t set = either();
        return at_ == text_.size() ? set : kEverywhere;
    }

private:
    uint64_t either() {
        uint64_t set = both();
        while (take("||")) {
            const uint64_t other = both();
            set = ((set | other) & kAllSystems) | ((set | other) & kAllArchitectures);
        }
        return set;
    }

    uint64_t both() {
        uint64_t set = single();
        while (take("&&")) set &= single();
        return set;
    }

    uint64_t single() {
        if (take("!")) {
            const uint64_t set = single();
            if (set == kEverywhere) return kEverywhere;  // a tag of neither, which may hold anywhere
            if ((set & kAllArchitectures) == kAllArchitectures) return (~set & kAllSystems) | kAllArchitectures;
            if ((set & kAllSystems) == kAllSystems) return (~set & kAllArchitectures) | kAllSystems;
            return kEverywhere;
        }
        if (take("(")) {
            const uint64_t set = either();
            take(")");
            return set;
        }
        skipBlanks();
        const size_t start = at_;
        while (at_ < text_.size() && (isWordByte(byteAt(text_, at_)) || text_[at_] == '.')) ++at_;
        return at_ == start ? kEverywhere : platformsOf(text_.substr(start, at_ - start));
    }

    void skipBlanks() {
        while (at_ < text_.size() && isBlank(byteAt(text_, at_))) ++at_;
    }

    bool take(std::string_view token) {
        skipBlanks();
        if (!text_.substr(at_).starts_with(token)) return false;
        at_ += token.size();
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};

// From the file's name: `x_GOOS.go`, `x_GOARCH.go`, `x_GOOS_GOARCH.go`, a
// `_test` before `.go` passed over.
uint64_t platformsOfName(std::string_view path) {
    std::string_view name = path.substr(path.rfind('/') + 1);  // npos + 1 == 0
    if (!name.ends_with(".go")) return kEverywhere;
    name.remove_suffix(3);
    if (name.ends_with("_test")) name.remove_suffix(5);
    const size_t last = name.rfind('_');
    if (last == std::string_view::npos || last == 0) return kEverywhere;
    const std::string_view final = name.substr(last + 1);
    if (const uint64_t architecture = architectureOf(final)) {
        const std::string_view before = name.substr(0, last);
        const size_t previous = before.rfind('_');
        const std::string_view system = previous == std::string_view::npos || previous == 0
                                            ? std::string_view{}
                                            : before.substr(previous + 1);
        const uint64_t systems = system == "unix" ? 0 : systemsOf(system);
        return architecture | (systems != 0 ? systems : kAllSystems);
    }
    // `_unix` is no system of a name: such a file says so on its build line.
    if (const uint64_t systems = final == "unix" ? 0 : systemsOf(final)) return systems | kAllArchitectures;
    return kEverywhere;
}

// The `//go:build` line above the package clause.
uint64_t platformsOfBuildLine(std::string_view body) {
    for (size_t start = 0; start < body.size();) {
        const size_t end = std::min(body.find('\n', start), body.size());
        const std::string_view line = trimBlanks(body.substr(start, end - start));
        if (line.starts_with("package")) break;
        if (line.starts_with("//go:build ")) return BuildExpression(line.substr(11)).read();
        start = end + 1;
    }
    return kEverywhere;
}

}  // namespace

uint64_t goBuildPlatforms(std::string_view path, std::string_view body) {
    return platformsOfName(path) & platformsOfBuildLine(body);
}

}  // namespace prask

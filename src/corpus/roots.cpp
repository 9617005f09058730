#include "corpus/roots.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <new>
#include <optional>
#include <set>

#include "common/os_error.h"
#include "common/quoted_text.h"
#include "common/unique_fd.h"
#include "corpus/charter.h"
#include "corpus/dir_reader.h"
#include "corpus/env_list.h"
#include "corpus/tree_file.h"
#include "system/diagnostics.h"
#include "system/state_dir.h"

namespace prask {

Result<std::vector<std::string>> defaultRoots() {
    try {
        std::vector<std::string> roots;
        if (const char* env = std::getenv("ZODE_ROOTS")) {
            forEachEnvListPiece(env, [&](std::string_view piece) {
                roots.emplace_back(piece);
                return true;
            });
            if (!roots.empty()) return roots;
        }
        Result<const Charter*> loaded = loadCharter();
        if (!loaded) return fail(loaded.error());
        if (const Charter* charter = *loaded; charter != nullptr && !charter->roots.empty()) {
            size_t slash = charter->path.rfind('/');
            std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : charter->path.substr(0, slash);
            for (const std::string& root : charter->roots) {
                std::string_view written = std::string_view(root).substr(charter->base_prefix.size());
                if (charterRootInside(folder, written, root)) {
                    roots.push_back(root);
                } else {
                    std::string shown;
                    emitDiagnostic({"prask: note: charter root '", terminalSafeText(shown, written),
                                    "' lies outside the charter's folder; passed over (name it on the command "
                                    "line or in ZODE_ROOTS)\n"});
                }
            }
            if (!roots.empty()) return roots;
        }
        // The level that holds the state directory: ".zode" is "." itself,
        // "../../.zode" leaves "../../".
        constexpr std::string_view kStateDirName = ".zode";
        std::string_view stateDir = findStateDir();
        if (stateDir == kStateDirName) roots.emplace_back(".");
        else roots.emplace_back(stateDir.substr(0, stateDir.size() - kStateDirName.size()));
        return roots;
    } catch (const std::bad_alloc&) {
        return fail(Error::OutOfMemory);
    }
}

bool defaultRootsAreQuiet() {
    // The walk consults the charter's skips whatever gives the roots.
    if (charterRefused()) return false;
    if (const char* env = std::getenv("ZODE_ROOTS")) {
        bool named = false;
        forEachEnvListPiece(env, [&](std::string_view) {
            named = true;
            return false;
        });
        if (named) return true;
    }
    const Charter* charter = *loadCharter();
    return charter == nullptr || charter->roots.empty();
}

namespace {

// The real path of `path`, or nullopt when it cannot be resolved.
std::optional<std::string> realPathOf(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return std::nullopt;
    std::string result(real);
    std::free(real);
    return result;
}

}  // namespace

bool charterRootInside(std::string_view folder, std::string_view written, std::string_view used) {
    if (written.starts_with('/')) return false;
    // "../" past the folder, counted on the text (the root may not exist).
    int64_t depth = 0;
    while (!written.empty()) {
        size_t slash = written.find('/');
        std::string_view component = written.substr(0, slash);
        if (component == "..") {
            if (--depth < 0) return false;
        } else if (!component.empty() && component != ".") {
            ++depth;
        }
        written = slash == std::string_view::npos ? std::string_view() : written.substr(slash + 1);
    }
    // Links inside the tree may still lead out of it.
    std::optional<std::string> realFolder = realPathOf(std::string(folder));
    std::optional<std::string> realRoot = realPathOf(std::string(used));
    if (!realFolder || !realRoot) return true;
    if (*realFolder == "/" || *realRoot == *realFolder) return true;
    return realRoot->starts_with(*realFolder) && (*realRoot)[realFolder->size()] == '/';
}

bool reportUnreadRoots(std::span<const std::string_view> roots) {
    bool opened_any = false;
    for (std::string_view root : roots) {
        // The walks read an empty root as ".".
        const std::string path = root.empty() ? std::string(".") : std::string(root);
        Result<int> opened = openDirectoryAt(AT_FDCWD, path.c_str(), true);
        if (opened) {
            UniqueFd closing(*opened);
            opened_any = true;
        } else if (isDescriptorShortage(opened.error())) {
            // Says nothing of the root: the load meets the shortage and ends with it.
            opened_any = true;
        } else {
            // The root is a word of the command line or a setting's text,
            // written as every such text is, bytes that are not UTF-8 too.
            std::string shown;
            emitDiagnostic({"prask: ", terminalSafeText(shown, root), ": ", osErrorText(opened.error()), "\n"});
        }
    }
    return opened_any;
}

std::vector<std::string_view> distinctRoots(std::span<const std::string_view> roots) {
    std::vector<std::string_view> distinct;
    std::set<std::pair<dev_t, ino_t>> seen;
    for (std::string_view root : roots) {
        struct stat status;
        std::string path = root.empty() ? std::string(".") : std::string(root);
        if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
            !seen.emplace(status.st_dev, status.st_ino).second) {
            continue;
        }
        distinct.push_back(root);
    }
    return distinct;
}

}  // namespace prask

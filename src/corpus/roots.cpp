#include "corpus/roots.h"

#include <cstdlib>
#include <new>

#include "corpus/charter.h"
#include "corpus/env_list.h"
#include "front/state_dir.h"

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
        if (const Charter* charter = loadCharter(); charter != nullptr && !charter->roots.empty()) {
            return charter->roots;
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

}  // namespace prask

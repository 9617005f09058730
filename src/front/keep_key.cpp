#include "front/keep_key.h"

#include <array>
#include <string>

#include "system/env_map.h"
#include "system/io_layer.h"

namespace prask {
namespace {

// The environment that changes an answer without showing in the arguments.
// The order is part of the key.
constexpr std::array<std::string_view, 9> kKeyVariables{
    "ZODE_DIR",  "ZODE_ROOTS",     "ZODE_SKIP",      "ZODE_MAX_OUTPUT_BYTES", "ZODE_UNCAP",
    "ZODE_SESSION_SOCK", "NO_COLOR", "ZODE_HYPERLINK", "ZODE_HYPERLINK_SCOPE",
};

void appendField(std::string& key, std::string_view field) {
    key.append(field);
    key.push_back('\0');
}

}  // namespace

Result<std::string> buildKeepKey(std::string_view verb, std::span<const std::string_view> args, IoLayer& io,
                                 const EnvMap& env) {
    Result<std::string> cwd = io.realPath(".");
    if (!cwd) return fail(cwd.error());

    std::string key;
    appendField(key, "prask");
    appendField(key, verb);
    appendField(key, *cwd);
    for (std::string_view arg : args) appendField(key, arg);
    key.append(std::string_view("\0env\0", 5));
    for (std::string_view name : kKeyVariables) {
        appendField(key, name);
        appendField(key, env.get(name).value_or(std::string_view()));
    }
    key.append(std::string_view("\0build\0", 7));

    // A rebuilt executable answers afresh: its size and time are part of the key.
    uint64_t size = 0;
    int64_t mtime = 0;
    if (Result<std::string> exe = io.selfExePath()) {
        if (Result<FileStatus> status = io.statPath(exe->c_str())) {
            size = status->size;
            mtime = status->mtime_ns;
        }
    }
    appendField(key, std::to_string(size));
    key.append(std::to_string(mtime));
    return key;
}

}  // namespace prask

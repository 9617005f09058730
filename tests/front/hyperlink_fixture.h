// Shared by the hyperlink tests: an environment map from a table, and an I/O
// layer with a terminal on standard output and a fixed machine.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "system/env_map.h"
#include "system/io_layer.h"

namespace prask::test {

inline EnvMap envOf(const std::map<std::string, std::string>& values) {
    EnvMap env;
    for (const auto& [name, value] : values) env.set(name, value);
    return env;
}

class FakeIo : public IoLayer {
public:
    bool terminal = true;
    std::optional<std::string> real_path = "/home/u";  // nullopt: the query fails
    Result<std::string> host = std::string("box");
    int host_queries = 0;

    bool isTerminal(int fd) override { return fd == 1 && terminal; }
    Result<std::string> realPath(const char* path) override {
        if (std::string_view(path) != "." || !real_path) return fail(Error::FileNotFound);
        return *real_path;
    }
    Result<std::string> hostName() override {
        ++host_queries;
        return host;
    }
};

}  // namespace prask::test

// The keep key, byte for byte, through a stand-in I/O layer.
#include <gtest/gtest.h>

#include <string>

#include "front/keep_key.h"
#include "system/env_map.h"
#include "system/io_layer.h"

namespace prask::test {
namespace {

using namespace std::string_literals;

class FakeIo final : public IoLayer {
public:
    Result<std::string> cwd = "/src/app";
    Result<std::string> exe = "/opt/bin/prask";
    Result<FileStatus> status = FileStatus{.size = 3916488, .mtime_ns = 1700000000500000000};

    Result<std::string> realPath(const char* path) override {
        EXPECT_STREQ(path, ".");
        return cwd;
    }
    Result<std::string> selfExePath() override { return exe; }
    Result<FileStatus> statPath(const char* path) override {
        EXPECT_EQ(std::string(path), *exe);
        return status;
    }
};

std::string key(FakeIo& io, const EnvMap& env, std::vector<std::string_view> args = {"Foo", "--json"},
                std::string_view verb = "prask") {
    Result<std::string> built = buildKeepKey(verb, args, io, env);
    EXPECT_TRUE(built.has_value());
    return built.value_or("");
}

// The nine variables with only NO_COLOR=1, as NAME NUL VALUE NUL.
const std::string kEnvWithNoColor =
    "ZODE_DIR\0\0ZODE_ROOTS\0\0ZODE_SKIP\0\0ZODE_MAX_OUTPUT_BYTES\0\0ZODE_UNCAP\0\0ZODE_SESSION_SOCK\0\0"
    "NO_COLOR\0" "1\0ZODE_HYPERLINK\0\0ZODE_HYPERLINK_SCOPE\0\0"s;

TEST(KeepKey, WorkedExample) {
    FakeIo io;
    EnvMap env;
    env.set("NO_COLOR", "1");
    env.set("ZODE_MAX_OUTPUT_TOKENS", "1000");  // not part of the key
    const std::string expected =
        "prask\0prask\0/src/app\0Foo\0--json\0\0env\0"s + kEnvWithNoColor + "\0build\0" "3916488\0" "1700000000500000000"s;
    ASSERT_EQ(expected.size(), 207u);
    EXPECT_EQ(key(io, env), expected);
}

TEST(KeepKey, EnvironmentArgumentsAndBuild) {
    FakeIo io;
    EnvMap base;
    base.set("NO_COLOR", "1");
    const std::string reference = key(io, base);

    EnvMap empty = base;
    empty.set("ZODE_ROOTS", "");  // empty reads as absent
    EXPECT_EQ(key(io, empty), reference);

    EnvMap colour;
    EXPECT_NE(key(io, colour), reference);

    EnvMap roots = base;
    roots.set("ZODE_ROOTS", "src");
    EXPECT_NE(key(io, roots).find("ZODE_ROOTS\0src\0"s), std::string::npos);

    // Every argument ends in NUL, so ["ab"] and ["a", "b"] differ; no arguments at all keep the NUL before "env".
    EXPECT_NE(key(io, base, {"ab"}), key(io, base, {"a", "b"}));
    EXPECT_EQ(key(io, base, {}, "provenance").substr(0, 36), "prask\0provenance\0/src/app\0\0env\0ZODE_"s);

    // A negative modification time is signed; an executable that cannot be
    // found or stat'ed gives zeros.
    io.status = FileStatus{.size = 7, .mtime_ns = -1500000000};
    EXPECT_TRUE(key(io, base).ends_with("\0build\0" "7\0-1500000000"s));
    io.status = fail(Error::FileNotFound);
    EXPECT_TRUE(key(io, base).ends_with("\0build\0" "0\0" "0"s));
    io.exe = fail(Error::NameTooLong);
    EXPECT_TRUE(key(io, base).ends_with("\0build\0" "0\0" "0"s));
}

TEST(KeepKey, NoKeyWithoutTheWorkingDirectory) {
    FakeIo io;
    io.cwd = fail(Error::FileNotFound);
    Result<std::string> built = buildKeepKey("prask", {}, io, EnvMap());
    ASSERT_FALSE(built.has_value());
    EXPECT_EQ(built.error(), Error::FileNotFound);
}

}  // namespace
}  // namespace prask::test

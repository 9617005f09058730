#include "impact/reach/file_imports.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/path.h"
#include "impact/dependencies/dependency_sources.h"
#include "impact/dependencies/nearest_order.h"
#include "impact/languages/language_profile.h"

namespace prask {
namespace {

// `text` is `tail`, or ends with '/' and `tail`.
bool endsWithPart(std::string_view text, std::string_view tail) {
    if (tail.empty() || !text.ends_with(tail)) return false;
    return text.size() == tail.size() || text[text.size() - tail.size() - 1] == '/';
}

// Whether the includes of the C file at `from` load `path`, every form of
// each target built as a string: resolved against the file's folder, and as
// written unless it starts with '.'.
bool plainLoads(std::string_view from, std::string_view body, std::string_view path) {
    const std::string_view folder = folderOf(path);
    const size_t dot = path.rfind('.');
    const std::string_view stem = dot == std::string_view::npos || dot < folder.size() ? path : path.substr(0, dot);
    for (const std::string& target : importedTargets(body, profileOf(from))) {
        std::vector<std::string> forms;
        if (std::optional<std::string> resolved = resolveImportPath(from, target)) forms.push_back(*resolved);
        if (!target.starts_with('.')) forms.push_back(target);
        for (const std::string& form : forms) {
            if (endsWithPart(path, form) || endsWithPart(stem, form) || endsWithPart(folder, form)) return true;
        }
    }
    return false;
}

// The forms a file keeps answer as every form built whole, over includes
// that climb, stay or go down, start with a dot or hold empty parts, and
// paths that end alike or only nearly.
TEST(FileImports, LoadsAgreeWithTheFormsBuiltWhole) {
    constexpr std::string_view kParts[] = {"d", "e", "a.h", "a.c", "a", ".", "..", "de", ".e", ""};
    constexpr std::string_view kFiles[] = {"a.c", "d/a.c", "d/e/a.c", "x/d/e/a.c", "de/a.c"};
    std::mt19937 random(96);
    auto pathOf = [&](size_t most) {
        std::string path;
        for (size_t parts = 1 + random() % most; parts > 0; --parts) {
            if (!path.empty()) path += '/';
            path += kParts[random() % std::size(kParts)];
        }
        return path;
    };
    int loaded = 0;
    for (int round = 0; round < 2000; ++round) {
        const std::string_view from = kFiles[random() % std::size(kFiles)];
        std::string body;
        for (size_t lines = random() % 4; lines > 0; --lines) {
            body += random() % 2 ? "#include \"" + pathOf(4) + "\"\n" : "#include <" + pathOf(4) + ">\n";
        }
        const FileImports imports(from, body, profileOf(from));
        for (int query = 0; query < 8; ++query) {
            // Mostly paths beside the file or below its folder, which its includes name most.
            const std::string_view folder = folderOf(from);
            const std::string path = random() % 4 == 0 || folder.empty() ? pathOf(4)
                                                                           : std::string(folder) + "/" + pathOf(2);
            const bool loads = plainLoads(from, body, path);
            ASSERT_EQ(imports.loads(path), loads) << "file " << from << " body '" << body << "' path " << path;
            loaded += loads;
        }
    }
    EXPECT_GT(loaded, 1000);  // the cases where a form matches are many
}

}  // namespace
}  // namespace prask

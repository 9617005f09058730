#include "impact/reach/file_imports.h"

#include <gtest/gtest.h>

#include <cctype>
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

// Whether `body` names the class `word` as a file's text is read for it: the
// word whole, or, capitalised, ending a longer word after a letter.
bool plainNames(std::string_view body, std::string_view word) {
    auto wordByte = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = body.find(word); at != std::string_view::npos; at = body.find(word, at + 1)) {
        const size_t end = at + word.size();
        if (end < body.size() && wordByte(body[end])) continue;
        if (at == 0 || !wordByte(body[at - 1])) return true;
        if (std::isupper(static_cast<unsigned char>(word[0])) && std::isalpha(static_cast<unsigned char>(body[at - 1]))) {
            return true;
        }
    }
    return false;
}

// Once the text is gone, a file that calls through a receiver still tells
// which classes it may name, as its text would, over words of camel-case
// parts, digits and underscores; a file with no such call, or one whose text
// stays, answers that it may name any.
TEST(FileImports, MayNameAgreesWithTheText) {
    constexpr std::string_view kParts[] = {"Store", "store", "Sub", "scriber", "Op", "X", "x", "_", "2", "Cache"};
    std::mt19937 random(113);
    auto wordOf = [&] {
        std::string word;
        for (size_t parts = 1 + random() % 3; parts > 0; --parts) word += kParts[random() % std::size(kParts)];
        return word;
    };
    int named = 0, unnamed = 0;
    for (int round = 0; round < 500; ++round) {
        std::string body = "class A {\n  f() {\n    this.go(";
        for (size_t words = random() % 12; words > 0; --words) body += wordOf() + (random() % 3 ? " " : ".");
        body += ");\n  }\n}\n";
        const FileImports imports("a.ts", body, profileOf("a.ts"));
        for (int query = 0; query < 8; ++query) {
            const std::string word = wordOf();
            const bool names = plainNames(body, word);
            ASSERT_EQ(imports.mayName(word), names) << "body '" << body << "' word " << word;
            (names ? named : unnamed) += 1;
        }
        EXPECT_TRUE(FileImports("a.ts", body, profileOf("a.ts"), true).mayName("Nowhere"));
    }
    EXPECT_GT(named, 200);
    EXPECT_GT(unnamed, 500);
    // No call through a receiver (prose's "this." aside): any class.
    for (std::string_view body : {"const x = y.go();\n", "// see this. It is\nf();\n", "self = 1\n"}) {
        EXPECT_TRUE(FileImports("a.ts", body, profileOf("a.ts")).mayName("Nowhere")) << body;
        EXPECT_TRUE(FileImports("a.py", body, profileOf("a.py")).mayName("Nowhere")) << body;
    }
    EXPECT_FALSE(FileImports("a.py", "def f(self):\n    self.go()\n", profileOf("a.py")).mayName("Nowhere"));
    EXPECT_FALSE(FileImports("a.php", "<?php\n$this->go();\n", profileOf("a.php")).mayName("Nowhere"));
    EXPECT_FALSE(FileImports("a.js", "super.go();\n", profileOf("a.js")).mayName("Nowhere"));
}

// Python's `from p import *` loads every name of the module p, its own file
// or, for a package, its folder's `__init__.py`.
TEST(FileImports, StarImportBindsEveryNameOfTheModule) {
    struct Case {
        std::string_view from;
        std::string_view line;
        std::string_view definer;
        bool binds;
    };
    const Case cases[] = {
        {"pkg/a.py", "from mod import *", "pkg/mod.py", true},
        {"pkg/a.py", "from .mod import *", "pkg/mod.py", true},
        {"a.py", "from pkg.mod import *", "pkg/mod.py", true},
        {"a.py", "from pkg import *", "pkg/__init__.py", true},
        {"pkg/a.py", "from mod import *", "pkg/other.py", false},
        {"pkg/a.py", "from mod import helper", "pkg/mod.py", false},
        {"pkg/a.py", "import mod", "pkg/mod.py", false},
        {"a.py", "from pkg.mod import *", "pkg/modx.py", false},
    };
    for (const Case& c : cases) {
        const FileImports imports(c.from, std::string(c.line) + "\n", profileOf(c.from));
        EXPECT_EQ(imports.bindsTo("*", c.definer), c.binds) << c.from << ": " << c.line << " / " << c.definer;
        EXPECT_TRUE(!c.binds || imports.loads(c.definer)) << c.line;
    }
    // Java's `import a.b.*;` stays a package's: the folder's files.
    const FileImports java("x/Use.java", "import a.b.*;\n", profileOf("x/Use.java"));
    EXPECT_TRUE(java.bindsTo("*", "a/b/C.java"));
    EXPECT_FALSE(java.bindsTo("*", "a/C.java"));
}

// Files whose binding keys for a name are equal bind it to the same paths:
// Go and Python files in folders of their own, importing packages and
// modules under their names or aliases, relative or not, asked about every
// path of a small tree. Unbound names have the empty key.
TEST(FileImports, EqualBindingKeysBindAlike) {
    constexpr std::string_view kGoTargets[] = {"\"a/b\"", "\"x.com/m/a/b\"", "\"b\"", "\"a/c\"", "\"./b\""};
    constexpr std::string_view kPyTargets[] = {"from a import b", "from . import b", "from .a import b",
                                               "import a.b as b", "from .. import b"};
    constexpr std::string_view kFolders[] = {"", "a/", "a/b/", "c/", "x/a/"};
    constexpr std::string_view kPaths[] = {"a/b/f.go", "a/c/f.go", "b/f.go", "x/a/b/f.go", "a/b.py",
                                           "a/b/__init__.py", "b.py", "c/b.py", "x/a/b.py", "a/c/g.go"};
    std::mt19937 random(110);
    struct Read {
        std::string key;
        std::vector<bool> binds;
    };
    std::vector<Read> reads;
    for (int round = 0; round < 300; ++round) {
        const bool go = random() % 2 == 0;
        const std::string folder(kFolders[random() % std::size(kFolders)]);
        std::string body;
        std::string path;
        if (go) {
            path = folder + "f.go";
            body = "package p\n\nimport (\n";
            for (int line = 0; line < 2; ++line) {
                body += random() % 3 == 0 ? "\tb " : "\t";
                body += std::string(kGoTargets[random() % std::size(kGoTargets)]) + "\n";
            }
            body += ")\n";
        } else {
            path = folder + "m.py";
            body = std::string(kPyTargets[random() % std::size(kPyTargets)]) + "\n";
        }
        const FileImports imports(path, body, profileOf(path), true);
        EXPECT_TRUE(imports.bindingKey("zz").empty());
        Read read{imports.bindingKey("b"), {}};
        for (const std::string_view other : kPaths) read.binds.push_back(imports.bindsTo("b", other));
        if (read.key.empty()) {
            EXPECT_EQ(read.binds, std::vector<bool>(std::size(kPaths), false)) << path << "\n" << body;
        }
        for (const Read& earlier : reads) {
            if (earlier.key == read.key) {
                EXPECT_EQ(earlier.binds, read.binds) << path << "\n" << body;
            }
        }
        reads.push_back(std::move(read));
    }
}

}  // namespace
}  // namespace prask

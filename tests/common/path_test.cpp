/*
 * Pins down joining, the prefix test and lexical normalisation with tables of literal inputs and
 * expected results. Nothing here touches the file system, so each expectation follows from the
 * bytes alone. The first two functions take paths as they are spelled, and only lexicalPath folds
 * different spellings of one path together.
 */
#include "common/path.h"

#include <gtest/gtest.h>

namespace prask {
namespace {

TEST(JoinPath, JoinsWithOneSlashAndNoNormalisation) {
    struct Case {
        std::string_view a, b, joined;
    };
    // An empty first part still gets the slash, so "" and "a.c" give the absolute "/a.c".
    for (const Case& c : {Case{"src", "a.c", "src/a.c"}, Case{"", "a.c", "/a.c"}, Case{"src/", "a.c", "src//a.c"},
                          Case{".", "x", "./x"}, Case{"a", "", "a/"}, Case{"", "", "/"},
                          Case{"\xff\xfe", "\x80", "\xff\xfe/\x80"}}) {
        auto joined = joinPath(c.a, c.b);
        ASSERT_TRUE(joined.has_value());
        EXPECT_EQ(*joined, c.joined) << c.a << " + " << c.b;
    }
}

TEST(IsPathWithin, ComparesBytesAndNeedsASlashAfterThePrefix) {
    struct Case {
        std::string_view path, prefix;
        bool within;
    };
    // The byte after the prefix decides: "src/" does not hold "src/a.c", because the next byte is
    // "a", not a slash.
    for (const Case& c : {Case{"src/a.c", "", true}, Case{"src/a.c", ".", true}, Case{"src", "src", true},
                          Case{"src/a.c", "src", true}, Case{"src/lib/a.c", "src/lib", true},
                          Case{"srcs/a.c", "src", false}, Case{"src", "src/", false}, Case{"src/a.c", "src/", false},
                          Case{"sr", "src", false}, Case{"./src/a.c", "src", false}, Case{"", "src", false}}) {
        EXPECT_EQ(isPathWithin(c.path, c.prefix), c.within) << c.path << " within " << c.prefix;
    }
}

TEST(LexicalPath, DropsDotsEmptyPartsAndTrailingSlashes) {
    struct Case {
        std::string_view path, normal;
    };
    // A ".." cancels the part before it; with none left it stays in a relative path ("a/../.."
    // gives "..") but vanishes at the root.
    for (const Case& c : {Case{"", ""}, Case{".", "."}, Case{"./", "."}, Case{"src", "src"}, Case{"src/", "src"},
                          Case{"./src//", "src"}, Case{"src/./lib/", "src/lib"}, Case{"src/..", "."},
                          Case{"src/../lib", "lib"}, Case{"..", ".."}, Case{"../src", "../src"},
                          Case{"a/../..", ".."}, Case{"../../a/..", "../.."}, Case{"/", "/"}, Case{"//", "/"},
                          Case{"/..", "/"}, Case{"/../a", "/a"}, Case{"/w/./src", "/w/src"},
                          Case{"/w/sub/../src/", "/w/src"}, Case{"//w//x", "/w/x"}, Case{"...", "..."},
                          Case{"a/.../..", "a"}}) {
        EXPECT_EQ(lexicalPath(c.path), c.normal) << c.path;
    }
}

}  // namespace
}  // namespace prask

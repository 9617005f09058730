#include "common/quoted_text.h"

#include <gtest/gtest.h>

#include <string>

namespace prask {
namespace {

// A text is quoted for what could split a line or reach a terminal as a
// command: control bytes but tab, DEL, and bytes that are not UTF-8 (a lone
// 0x9B is CSI to a terminal that reads 8-bit controls). Paths keep their
// bytes that are not UTF-8, which still name the file, and quote a tab.
TEST(QuotedText, WhatIsQuotedAndHow) {
    struct Case {
        std::string_view bytes;
        std::string_view as_text;  // empty: written as it is
        bool path_quoted;
    };
    for (const Case& c : {
             Case{"plain name", "", false},
             Case{"caf\xC3\xA9 \xE2\x82\xAC", "", false},
             Case{"a\tb", "", true},
             Case{"a\nb", "\"a\\nb\"", true},
             Case{"\x1b]0;pwned\a", "\"\\033]0;pwned\\a\"", true},
             Case{"del\x7f", "\"del\\177\"", true},
             Case{"cut\xE2\x82", "\"cut\\342\\202\"", false},
             Case{"csi\x9b" "31m", "\"csi\\23331m\"", false},
             Case{"\xC0\xAF overlong", "\"\\300\\257 overlong\"", false},
             Case{"quote \" and \\ \t\x01", "\"quote \\\" and \\\\ \\t\\001\"", true},
         }) {
        std::string storage;
        EXPECT_EQ(textNeedsQuoting(c.bytes), !c.as_text.empty()) << c.bytes;
        EXPECT_EQ(terminalSafeText(storage, c.bytes), c.as_text.empty() ? c.bytes : c.as_text) << c.bytes;
        EXPECT_EQ(pathNeedsQuoting(c.bytes), c.path_quoted) << c.bytes;
        std::string quoted;
        appendGitQuoted(quoted, c.bytes);
        EXPECT_EQ(terminalSafePath(storage, c.bytes), c.path_quoted ? std::string_view(quoted) : c.bytes);
    }
}

}  // namespace
}  // namespace prask

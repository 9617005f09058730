#include <gtest/gtest.h>

#include <string>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace prask::test {
namespace {

// The report of the real binary over a Ruby file whose regular expression
// holds `/*`: the method below it is found, defined and used, and nothing
// of the file reads as a comment.
TEST(LiteralReport, RubyRegularExpressionHoldingSlashStar) {
    TempDir tree;
    tree.mkdir(".zode");
    tree.write("rdoc/markup/to_html_snippet.rb",
               "class ToHtmlSnippet\n"
               "  def gen_url(url, text)\n"
               "    text.sub(%r%^#{type}:/*%, '')\n"
               "  end\n"
               "\n"
               "  def add_paragraph\n"
               "    truncate(1)\n"
               "  end\n"
               "\n"
               "  def truncate(text)\n"
               "    text\n"
               "  end\n"
               "end\n");
    // The program starts inside the tree and searches `.`, which keeps the temporary directory's
    // own path out of the output.
    const ProgramResult text = runPrask({"prask", "truncate", "."}, {.cwd = tree.str()});
    EXPECT_EQ(text.out,
              "prask truncate  [function]\n"
              "seed:\n"
              "  rdoc/markup/to_html_snippet.rb:10\n"
              "direct dependents (1 of 1):\n"
              "  rdoc/markup/to_html_snippet.rb:7  in add_paragraph  [use]\n");
    EXPECT_EQ(text.status, 0);

    const ProgramResult json = runPrask({"prask", "--json", "truncate", "."}, {.cwd = tree.str()});
    // The JSON is compared as text, not parsed, so the order of keys and the spacing count. The
    // final line feed is a literal of its own because a raw string would keep `\n` as two
    // characters.
    EXPECT_EQ(json.out,
              R"({"seed":{"symbol":"truncate","kind":"function","def":[{"path":"rdoc/markup/to_html_snippet.rb",)"
              R"("line":10,"generated":false}]},"direct":{"dependents":[{"path":"rdoc/markup/to_html_snippet.rb",)"
              R"("line":7,"in":"add_paragraph","use":"use","generated":false}],"dependencies":[]},)"
              R"("tangential":{"twins":[],"ripple":[]},"comments":[],"stats":{"files":1,"with_symbol":1,)"
              R"("dependents":1,"dependencies":0,"twins":0,"ripple":0,"comments":0,"omitted":0,)"
              R"("short_name":false},"notes":[]})"
              "\n");
    EXPECT_EQ(json.status, 0);
}

}  // namespace
}  // namespace prask::test

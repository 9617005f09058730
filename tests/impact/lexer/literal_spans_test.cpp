/*
 * Builds small source trees, asks for the report on one symbol and compares its rows with the
 * expected ones, so that a name inside a Ruby, JavaScript or Rust literal gets the right tag.
 * rowsOf flattens a report into the strings of Rows, whose equality decides each check, and
 * PrintTo writes them out when a check fails. The line numbers in the expected rows count the
 * lines of the embedded sources from 1, so adding a line to a source shifts the rows below it.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/analyze_symbol.h"
#include "support/impact_tree.h"

namespace prask {
namespace {

using test::ImpactTree;

// Literals whose text and code a plain quote rule misreads: Ruby's
// %-literals with any delimiter (a `/*` in a regular expression opened no
// comment), their words and their `#{}`; JavaScript's templates with code in
// `${}` and templates nested in that code, any depth; Rust's raw strings. A report shows each
// through its rows: a name in a literal's text is [str], one in its code
// [use], and a line of text never reads as a definition.
struct Rows {
    std::vector<std::string> seeds;       // path:line
    std::vector<std::string> dependents;  // path:line  in unit  [tag]
    std::vector<std::string> comments;    // path:line
    // Compares the three lists element by element and in order: the right rows in another order
    // still fail. A field added here joins the comparison by itself, but PrintTo and rowsOf have
    // to be extended by hand.
    friend bool operator==(const Rows&, const Rows&) = default;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of Rows. Without it a failure would show the raw bytes of the struct instead of its rows.
void PrintTo(const Rows& rows, std::ostream* out) {
    // Pointers keep the loop from copying the vectors. The lists print without labels, so their
    // order, seeds, dependents, comments, is what tells them apart; an empty one prints as `[ ]`.
    for (const auto* list : {&rows.seeds, &rows.dependents, &rows.comments}) {
        *out << "\n  [";
        for (const std::string& row : *list) *out << " {" << row << "}";
        *out << " ]";
    }
}

// The report names documents, not paths, so the tree that made it must also resolve them through
// path().
Rows rowsOf(const ImpactTree& tree, std::string_view symbol) {
    const ImpactReport report = tree.report(symbol);
    Rows rows;
    for (const DefinitionSite& site : report.definition_sites) {
        rows.seeds.push_back(tree.path(site.document) + ":" + std::to_string(site.line));
    }
    // These rows come ready formatted from the tree, tag included. A line outside any function has
    // no `in` part, as in `lib/page.js:3  [str]`.
    rows.dependents = tree.taggedDependentsOf(report);
    for (const CommentRow& row : report.comments) {
        rows.comments.push_back(tree.path(row.document) + ":" + std::to_string(row.line));
    }
    return rows;
}

TEST(LiteralSpans, RubyPercentLiterals) {
    const ImpactTree tree{{"rdoc/markup/to_html_snippet.rb",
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
                           "end\n"},
                          {"rdoc/words.rb",
                           "def words\n"
                           "  %w[truncate keep]\n"
                           "end\n"
                           "\n"
                           "def quoted\n"
                           "  %q(call truncate (here))\n"
                           "end\n"
                           "\n"
                           "def interpolated(x)\n"
                           "  %Q{value: #{truncate(x)} {kept}}\n"
                           "end\n"
                           "\n"
                           "def symbols\n"
                           "  %i<truncate other>\n"
                           "end\n"
                           "\n"
                           "def after_a_division(a, b)\n"
                           "  n = a %b\n"
                           "  truncate(n)\n"
                           "end\n"}};
    EXPECT_EQ(rowsOf(tree, "truncate"),
              (Rows{{"rdoc/markup/to_html_snippet.rb:10"},
                    {"rdoc/markup/to_html_snippet.rb:7  in add_paragraph  [use]",
                     "rdoc/words.rb:10  in interpolated  [use]", "rdoc/words.rb:19  in after_a_division  [use]",
                     "rdoc/words.rb:2  in words  [str]", "rdoc/words.rb:6  in quoted  [str]",
                     "rdoc/words.rb:14  in symbols  [str]"},
                    {}}));
}

TEST(LiteralSpans, JavaScriptTemplates) {
    const ImpactTree tree{{"lib/label.js",
                           "function label(user) {\n"
                           "  return `name: ${formatName(user)}`;\n"
                           "}\n"
                           "\n"
                           "function nested(user, cond) {\n"
                           "  return `a ${cond ? `the formatName text` : ''} b`;\n"
                           "}\n"
                           "\n"
                           "function nestedCall(user, cond) {\n"
                           "  return `a ${cond ? `x ${`y`}` : ''} ${formatName({ user })} b`;\n"
                           "}\n"
                           "\n"
                           "function deeper(user) {\n"
                           "  return `${`${`${formatName(user)}`}`}`;\n"
                           "}\n"},
                          {"lib/name.js", "function formatName(user) {\n  return user.name;\n}\n"},
                          {"lib/page.js",
                           "const page = `\n"
                           "  <a href=\"x\">\n"
                           "  formatName: https://example.com/formatName\n"
                           "  </a>`;\n"
                           "\n"
                           "const help = `\n"
                           "formatName = the name\n"
                           "`;\n"}};
    EXPECT_EQ(rowsOf(tree, "formatName"),
              (Rows{{"lib/name.js:1"},
                    {"lib/label.js:2  in label  [use]", "lib/label.js:10  in nestedCall  [use]",
                     "lib/label.js:14  in deeper  [use]", "lib/label.js:6  in nested  [str]", "lib/page.js:3  [str]",
                     "lib/page.js:7  [str]"},
                    {}}));
}

// Rust's raw strings end at a quote followed by as many '#' as opened them;
// a '#' there opens no comment, and a quote or a brace inside is text.
TEST(LiteralSpans, RustRawStrings) {
    const ImpactTree tree{{"build.rs",
                           "const TARGET_HAS_ATOMIC_PROBE: &str = r#\"\n"
                           "{\n"
                           "    #[cfg(target_has_atomic = \"ptr\")]\n"
                           "    let probe_value = ();\n"
                           "}\n"
                           "\"#;\n"
                           "\n"
                           "const QUOTED: &str = r##\"a \"# probe_value\"##;\n"
                           "\n"
                           "fn main() {\n"
                           "    emit(TARGET_HAS_ATOMIC_PROBE, probe_value(1));\n"
                           "}\n"
                           "\n"
                           "fn probe_value(n: u32) -> u32 {\n"
                           "    n\n"
                           "}\n"}};
    EXPECT_EQ(rowsOf(tree, "main"), (Rows{{"build.rs:10"}, {}, {}}));
    EXPECT_EQ(rowsOf(tree, "probe_value"),
              (Rows{{"build.rs:14"}, {"build.rs:11  in main  [use]", "build.rs:4  [str]", "build.rs:8  [str]"}, {}}));
}

}  // namespace
}  // namespace prask

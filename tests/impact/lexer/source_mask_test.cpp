/*
 * Checks maskSource, which copies a source text with its strings and comments blanked to spaces.
 * Code and line feeds stay where they were, so offsets and lines in the masked text match the
 * source. In markup mode attribute names and element text are blanked too, while code in braces
 * stays.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "impact/lexer/source_mask.h"

namespace prask {
namespace {

std::string mask(std::string_view text, bool markup = false) {
    // The '?' filler makes a byte that maskSource failed to write stand out from a blanked one.
    std::string out(text.size(), '?');
    std::string_view masked = maskSource(out.data(), text, markup);
    EXPECT_EQ(masked.data(), out.data());
    EXPECT_EQ(masked.size(), text.size());
    return out;
}

TEST(SourceMask, CodeStaysStringsAndCommentsBlank) {
    struct Case {
        std::string_view text;
        std::string_view masked;
    };
    const Case cases[] = {
        {"", ""},
        {"x = 'a // b' // c", "x =              "},
        {"#include <a.h>\nint x;", "              \nint x;"},
        {"s = \"one\ntwo\" + t", "s =     \n     + t"},
        {"a /* b\nc", "a     \n "},
        {"a /* b */ c", "a         c"},
        {"y = a / b", "y = a / b"},
        {"f(`x`, \"\\\"\")", "f(   ,     )"},
    };
    for (const Case& c : cases) EXPECT_EQ(mask(c.text), c.masked) << c.text;
}

TEST(SourceMask, MarkupBlanksAttributeAndElementText) {
    struct Case {
        std::string_view text;
        std::string_view masked;
    };
    // The '>' of `=>` lies inside braces and so does not end the tag. In `<a b='>` the open quote
    // leaves no tag: `b=` stays and only the quote and what follows it turn blank.
    const Case cases[] = {
        // A word byte before '<' leaves it alone.
        {"a<b", "a<b"},
        {"<p class='x'>Hi {name}</p>", "<p          >   {name}</p>"},
        {"<ul>\n  <li>{item}</li>\n</ul>", "<ul>\n  <li>{item}</li>\n</ul>"},
        {"<a href={url} x=\"y\">go</a>", "<a      {url}      >  </a>"},
        // No tag: a digit after '<', a byte no tag holds, an unclosed quote.
        {"if (a <1) x", "if (a <1) x"},
        {"a < b; c > d", "a < b; c > d"},
        {"<a b='>", "<a b=  "},
        {"<Comp.Sub on:click={() => go(1)}/>", "<Comp.Sub" "          " "{() => go(1)} >"},
    };
    for (const Case& c : cases) EXPECT_EQ(mask(c.text, true), c.masked) << c.text;
}

}  // namespace
}  // namespace prask

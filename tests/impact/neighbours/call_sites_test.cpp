#include <gtest/gtest.h>

#include <string_view>

#include "impact/neighbours/call_sites.h"

namespace prask {
namespace {

// Whether a file calls `unit`: a definition, a prototype or a declaration of
// the unit is no call; a use in an expression, a statement or an argument is,
// unless the file defines a unit of the name itself.
TEST(CallSites, DefinitionsAndDeclarationsAreNoCalls) {
    struct Case {
        std::string_view body;
        SourceLanguage language;
        bool call;
    };
    const Case cases[] = {
        {"int userfn(int x) {\n  return 0;\n}\n", SourceLanguage::C, false},
        {"static struct page *userfn (gfp_t gfp);\n", SourceLanguage::C, false},
        {"int\nuserfn (int x)\n{\n}\n", SourceLanguage::C, false},
        {"void Klass::userfn(int x) const {\n", SourceLanguage::C, false},
        {"  userfn(x);\n", SourceLanguage::C, true},
        {"  if (userfn(x)) {\n", SourceLanguage::C, true},
        {"  return userfn (x);\n", SourceLanguage::C, true},
        {"  x = ns::userfn(1);\n", SourceLanguage::C, true},
        {"  ns::userfn(1);\n", SourceLanguage::C, true},
        {"  list_for_each_userfn(x) {\n  userfn(a) {\n", SourceLanguage::C, true},  // a macro used as a block
        {"def userfn(self, x):\n    pass\n", SourceLanguage::Script, false},
        {"    assert userfn(x)\n", SourceLanguage::Script, true},
        {"async def userfn():\n", SourceLanguage::Script, false},
        {"func (r *T) userfn() int {\n", SourceLanguage::Other, false},
        {"\tgo userfn()\n", SourceLanguage::Other, true},
        {"  userfn(a, b) {\n", SourceLanguage::JavaScript, false},  // a class's method
        {"  static async userfn(a) {\n", SourceLanguage::JavaScript, false},
        {"export function userfn(a) {\n", SourceLanguage::JavaScript, false},
        {"const v = await userfn(a);\n", SourceLanguage::JavaScript, true},
        {"  public static int userfn(int a) {\n", SourceLanguage::Java, false},
        {"    return new Thing(userfn(a));\n", SourceLanguage::Java, true},
        {"  userfnLonger(x);\n  // userfn is mentioned\n", SourceLanguage::C, false},
        {"int userfn(void);\nint main(void) { return userfn(); }\n", SourceLanguage::C, true},
        // A file that defines its own unit of the name calls that one.
        {"static int\nuserfn (void)\n{\n}\nint main(void) { return userfn(); }\n", SourceLanguage::C, false},
        {"def userfn():\n    pass\nuserfn()\n", SourceLanguage::Script, false},
        {"static int\nuserfn (int a,\n        int b)\n{\n}\nint g(void) { return userfn(1, 2); }\n", SourceLanguage::C,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(holdsCall(c.body, "userfn", c.language), c.call);
    }
}

}  // namespace
}  // namespace prask

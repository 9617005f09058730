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

// Only code calls: the name in a comment, a doc comment or a string is no
// call, nor a definition that makes the file's calls its own; the blanks
// before the bracket are any Unicode white space.
TEST(CallSites, OnlyCodeCalls) {
    struct Case {
        std::string_view body;
        SourceLanguage language;
        bool call;
    };
    const Case cases[] = {
        {"\t/* userfn (the call instruction) */\n\tx := 1\n", SourceLanguage::Go, false},
        {"// userfn(x) is called first\n", SourceLanguage::C, false},
        {"/**\n * Calls {@link #userfn(Object)} first.\n */\n", SourceLanguage::Java, false},
        {"  # userfn(a) runs\n", SourceLanguage::Ruby, false},
        {"\tfmt.Fprintf(w, \"func userfn(t *testing.T) {\\n\")\n", SourceLanguage::Go, false},
        {"topics = {'x': 'call userfn(a) here',\n 'y': \"\"\"userfn(b)\"\"\"}\n", SourceLanguage::Python, false},
        {"const s = `userfn(${a})`;\n", SourceLanguage::JavaScript, false},
        // A comment's or a string's mention does not hide a call after it.
        {"/* userfn( */ userfn(1);\n", SourceLanguage::C, true},
        {"x = \"userfn(\" + userfn(2)\n", SourceLanguage::Python, true},
        {"  userfn\u00a0();\n", SourceLanguage::C, true},
        {"  userfn\u2003\u0085();\n", SourceLanguage::C, true},
        {"  userfn\u00a0x();\n", SourceLanguage::C, false},
        // A definition in a comment defines nothing.
        {"// static int userfn(void) {\nint main(void) { return userfn(); }\n", SourceLanguage::C, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(holdsCall(c.body, "userfn", c.language), c.call);
    }
}

// Definitions in every style and declarations are no calls: GNU style with
// the return type above and '{' below, qualified by a class or a template,
// a class's members, macros, Python's, Ruby's and shell's functions.
TEST(CallSites, DefinitionAndDeclarationStyles) {
    struct Case {
        std::string_view body;
        SourceLanguage language;
        bool call;
    };
    const Case cases[] = {
        {"size_t\nOutput_section::userfn()\n{\n}\n", SourceLanguage::C, false},
        {"template<int size, bool big_endian>\nvoid\nTarget<size, big_endian>::userfn(Output_file* of)\n{\n}\n",
         SourceLanguage::C, false},
        {"bool\nEh_frame::userfn(const Relobj* object,\n    unsigned int shndx) const\n{\n}\n", SourceLanguage::C,
         false},
        {"class K {\n  // Set the final size.\n  void\n  userfn()\n  { this->x = 1; }\n};\n", SourceLanguage::C,
         false},
        {"class K {\n  virtual void\n  userfn(Output_file*);\n  int do_write(Output_file*);\n};\n",
         SourceLanguage::C, false},
        {"class K {\n  int userfn(Output_file*) const;\n};\n", SourceLanguage::C, false},
        {"extern int userfn (int);\n", SourceLanguage::C, false},
        {"#define userfn(x) ((x) + 1)\nint g(void) { return userfn(2); }\n", SourceLanguage::C, false},
        {"# define userfn(x) (x)\n", SourceLanguage::C, false},
        {"public interface Queue<E> {\n    boolean userfn(E e);\n}\n", SourceLanguage::Java, false},
        {"  public void userfn(int a) throws IOException {\n", SourceLanguage::Java, false},
        {"  def userfn(a, b)\n    a\n  end\n", SourceLanguage::Ruby, false},
        {"  def self.userfn(a)\n", SourceLanguage::Ruby, false},
        {"  def userfn(a)\n    a\n  end\n  x.userfn(1)\n", SourceLanguage::Ruby, false},
        {"  @Override public void userfn(Event e) {\n", SourceLanguage::Java, false},
        {"  @SuppressWarnings(\"unchecked\")\n  public Class<?> userfn() {\n", SourceLanguage::Java, false},
        {"  userfn(): Subscription;\n", SourceLanguage::JavaScript, false},
        {"  userfn(a: T): void {\n", SourceLanguage::JavaScript, false},
        {"userfn ()\n{\n    echo x\n}\n", SourceLanguage::Shell, false},
        {"userfn() {\n    echo x\n}\n", SourceLanguage::Shell, false},
        {"def userfn(self):\n    pass\n", SourceLanguage::Python, false},
        // Statements that call: the line above is no return type.
        {"  if (x)\n    userfn(1);\n", SourceLanguage::C, true},
        {"  else\n    userfn(1);\n", SourceLanguage::C, true},
        {"  return\n    userfn(1);\n", SourceLanguage::C, true},
        {"  x = a +\n    userfn(1);\n", SourceLanguage::C, true},
        {"  Table<K, V>::userfn(1);\n", SourceLanguage::C, true},
        {"    userfn(a)\n", SourceLanguage::Ruby, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(holdsCall(c.body, "userfn", c.language), c.call);
    }
}

}  // namespace
}  // namespace prask

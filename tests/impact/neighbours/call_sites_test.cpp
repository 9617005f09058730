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
        const LanguageProfile* language;
        bool call;
    };
    const Case cases[] = {
        {"int userfn(int x) {\n  return 0;\n}\n", &profileOf("a.c"), false},
        {"static struct page *userfn (gfp_t gfp);\n", &profileOf("a.c"), false},
        {"int\nuserfn (int x)\n{\n}\n", &profileOf("a.c"), false},
        {"void Klass::userfn(int x) const {\n", &profileOf("a.c"), false},
        {"  userfn(x);\n", &profileOf("a.c"), true},
        {"  if (userfn(x)) {\n", &profileOf("a.c"), true},
        {"  return userfn (x);\n", &profileOf("a.c"), true},
        {"  x = ns::userfn(1);\n", &profileOf("a.c"), true},
        {"  ns::userfn(1);\n", &profileOf("a.c"), true},
        {"  list_for_each_userfn(x) {\n  userfn(a) {\n", &profileOf("a.c"), true},  // a macro used as a block
        {"def userfn(self, x):\n    pass\n", &profileOf("a.ex"), false},
        {"    assert userfn(x)\n", &profileOf("a.ex"), true},
        {"async def userfn():\n", &profileOf("a.ex"), false},
        {"func (r *T) userfn() int {\n", &defaultProfile(), false},
        {"\tgo userfn()\n", &defaultProfile(), true},
        {"  userfn(a, b) {\n", &profileOf("a.js"), false},  // a class's method
        {"  static async userfn(a) {\n", &profileOf("a.js"), false},
        {"export function userfn(a) {\n", &profileOf("a.js"), false},
        {"const v = await userfn(a);\n", &profileOf("a.js"), true},
        {"  public static int userfn(int a) {\n", &profileOf("a.java"), false},
        {"    return new Thing(userfn(a));\n", &profileOf("a.java"), true},
        {"  userfnLonger(x);\n  // userfn is mentioned\n", &profileOf("a.c"), false},
        {"int userfn(void);\nint main(void) { return userfn(); }\n", &profileOf("a.c"), true},
        // A file that defines its own unit of the name calls that one.
        {"static int\nuserfn (void)\n{\n}\nint main(void) { return userfn(); }\n", &profileOf("a.c"), false},
        {"def userfn():\n    pass\nuserfn()\n", &profileOf("a.ex"), false},
        {"static int\nuserfn (int a,\n        int b)\n{\n}\nint g(void) { return userfn(1, 2); }\n", &profileOf("a.c"),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(holdsCall(c.body, "userfn", *c.language), c.call);
    }
}

// Only code calls: the name in a comment, a doc comment or a string is no
// call, nor a definition that makes the file's calls its own; the blanks
// before the bracket are any Unicode white space.
TEST(CallSites, OnlyCodeCalls) {
    struct Case {
        std::string_view body;
        const LanguageProfile* language;
        bool call;
    };
    const Case cases[] = {
        {"\t/* userfn (the call instruction) */\n\tx := 1\n", &profileOf("a.go"), false},
        {"// userfn(x) is called first\n", &profileOf("a.c"), false},
        {"/**\n * Calls {@link #userfn(Object)} first.\n */\n", &profileOf("a.java"), false},
        {"  # userfn(a) runs\n", &profileOf("a.rb"), false},
        {"\tfmt.Fprintf(w, \"func userfn(t *testing.T) {\\n\")\n", &profileOf("a.go"), false},
        {"topics = {'x': 'call userfn(a) here',\n 'y': \"\"\"userfn(b)\"\"\"}\n", &profileOf("a.py"), false},
        {"const s = `userfn(${a})`;\n", &profileOf("a.js"), false},
        // A comment's or a string's mention does not hide a call after it.
        {"/* userfn( */ userfn(1);\n", &profileOf("a.c"), true},
        {"x = \"userfn(\" + userfn(2)\n", &profileOf("a.py"), true},
        {"  userfn\u00a0();\n", &profileOf("a.c"), true},
        {"  userfn\u2003\u0085();\n", &profileOf("a.c"), true},
        {"  userfn\u00a0x();\n", &profileOf("a.c"), false},
        // A definition in a comment defines nothing.
        {"// static int userfn(void) {\nint main(void) { return userfn(); }\n", &profileOf("a.c"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(holdsCall(c.body, "userfn", *c.language), c.call);
    }
}

// Definitions in every style and declarations are no calls: GNU style with
// the return type above and '{' below, qualified by a class or a template,
// a class's members, macros, Python's, Ruby's and shell's functions.
TEST(CallSites, DefinitionAndDeclarationStyles) {
    struct Case {
        std::string_view body;
        const LanguageProfile* language;
        bool call;
    };
    const Case cases[] = {
        {"size_t\nOutput_section::userfn()\n{\n}\n", &profileOf("a.c"), false},
        {"template<int size, bool big_endian>\nvoid\nTarget<size, big_endian>::userfn(Output_file* of)\n{\n}\n",
         &profileOf("a.c"), false},
        {"bool\nEh_frame::userfn(const Relobj* object,\n    unsigned int shndx) const\n{\n}\n", &profileOf("a.c"),
         false},
        {"class K {\n  // Set the final size.\n  void\n  userfn()\n  { this->x = 1; }\n};\n", &profileOf("a.c"),
         false},
        {"class K {\n  virtual void\n  userfn(Output_file*);\n  int do_write(Output_file*);\n};\n",
         &profileOf("a.c"), false},
        {"class K {\n  int userfn(Output_file*) const;\n};\n", &profileOf("a.c"), false},
        {"extern int userfn (int);\n", &profileOf("a.c"), false},
        {"#define userfn(x) ((x) + 1)\nint g(void) { return userfn(2); }\n", &profileOf("a.c"), false},
        {"# define userfn(x) (x)\n", &profileOf("a.c"), false},
        {"public interface Queue<E> {\n    boolean userfn(E e);\n}\n", &profileOf("a.java"), false},
        {"  public void userfn(int a) throws IOException {\n", &profileOf("a.java"), false},
        {"  def userfn(a, b)\n    a\n  end\n", &profileOf("a.rb"), false},
        {"  def self.userfn(a)\n", &profileOf("a.rb"), false},
        {"  def userfn(a)\n    a\n  end\n  x.userfn(1)\n", &profileOf("a.rb"), false},
        {"  @Override public void userfn(Event e) {\n", &profileOf("a.java"), false},
        {"  @SuppressWarnings(\"unchecked\")\n  public Class<?> userfn() {\n", &profileOf("a.java"), false},
        {"  userfn(): Subscription;\n", &profileOf("a.js"), false},
        {"  userfn(a: T): void {\n", &profileOf("a.js"), false},
        {"userfn ()\n{\n    echo x\n}\n", &profileOf("a.sh"), false},
        {"userfn() {\n    echo x\n}\n", &profileOf("a.sh"), false},
        {"def userfn(self):\n    pass\n", &profileOf("a.py"), false},
        // Statements that call: the line above is no return type.
        {"  if (x)\n    userfn(1);\n", &profileOf("a.c"), true},
        {"  else\n    userfn(1);\n", &profileOf("a.c"), true},
        {"  return\n    userfn(1);\n", &profileOf("a.c"), true},
        {"  x = a +\n    userfn(1);\n", &profileOf("a.c"), true},
        {"  Table<K, V>::userfn(1);\n", &profileOf("a.c"), true},
        {"    userfn(a)\n", &profileOf("a.rb"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        EXPECT_EQ(holdsCall(c.body, "userfn", *c.language), c.call);
    }
}

}  // namespace
}  // namespace prask

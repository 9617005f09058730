#include <gtest/gtest.h>

#include <memory_resource>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "impact/dependencies/used_names.h"

namespace prask {
namespace {

std::set<std::string_view> localsOf(std::string_view masked, std::string_view symbol = "f",
                                    std::string_view path = "x") {
    LocalNames locals;
    EXPECT_EQ(collectLocalNames(masked, symbol, profileOf(path), locals), Error::None);
    return {locals.begin(), locals.end()};
}

// "name" for a bare name, "qualifier.name/r" or "qualifier.name/m" for members.
std::vector<std::string> usedOf(std::string_view masked, std::string_view symbol = "seed",
                                std::string_view path = "x") {
    LocalNames locals;
    EXPECT_EQ(collectLocalNames(masked, symbol, profileOf(path), locals), Error::None);
    std::pmr::vector<UsedName> used;
    EXPECT_EQ(collectUsedNames(masked, symbol, locals, used, profileOf(path)), Error::None);
    std::vector<std::string> out;
    for (const UsedName& u : used) {
        if (u.reach == Reach::Bare) {
            out.emplace_back(u.name);
        } else {
            out.push_back(std::string(u.qualifier) + "." + std::string(u.name) +
                          (u.reach == Reach::Receiver ? "/r" : "/m"));
        }
    }
    return out;
}

TEST(UsedNames, ParametersAndLocals) {
    struct Case {
        std::string_view masked;
        std::set<std::string_view> locals;
    };
    const Case cases[] = {
        {"\n  @decorator(x)\ndef f(a, b=[1, 2], c)\n", {"a", "b", "c"}},  // the line under a decorator is the signature
        {"    @Deprecated\n    protected void f(JEditorPane editor,\n        int offset, HTML.Tag addTag) {\n",
         {"editor", "offset", "addTag"}},
        {"def f(alpha, beta: Map[int, str], *gamma):\n", {"alpha", "beta", "gamma"}},
        {"func f(first int,\n  second string) {\n", {"first", "second"}},
        {"fn f(one, two, three", {"one", "two"}},  // unclosed: up to the last ','
        {"f() {\n  total := 0\n}", {"total"}},
        {"f() {\n  const width: u32 = 1;\n  var height = 2\n}", {"width", "height"}},
        {"f()\n  left, right = pair\n  x == y\n  a.b = c\n  k <= m\n", {"left", "right"}},
        {"f()\n  for key, item in things:\n", {"key", "item"}},
        {"f()\n  while (it.next()) |elem| {} catch |failure| {} |notcaptured|\n", {"elem", "failure"}},
        // With no function keyword, a parameter's type comes first and its name last.
        {"int f(struct page *pg, size_t n, char buf[16], int flags = 0)\n{\n", {"pg", "n", "buf", "flags"}},
        {"void f(std::string_view text, std::vector<int>& v) {\n", {"text", "v"}},
        // A type argument's comma splits no parameter.
        {"void f(Map<String, List<Item>> byName, int count) {\n", {"byName", "count"}},
        {"f(a, b) {\n", {"a", "b"}},
        {"f(a: int, b: str) {\n", {"a", "b"}},
        {"func f(p *Point) {\n", {"p"}},
        {"static __attr(1, 2) void *f(size_t n, gfp_t flags)\n{\n", {"n", "flags"}},
        {"func (r *T) f(a int) {\n", {"r"}},  // a keyword's signature keeps its first list
    };
    for (const Case& c : cases) EXPECT_EQ(localsOf(c.masked), c.locals) << c.masked;
    // Python's `as` binds; TypeScript's names a type.
    EXPECT_EQ(localsOf("f()\n  with open(p) as handle:\n", "f", "x.py"), std::set<std::string_view>{"handle"});
    EXPECT_EQ(localsOf("f() {\n  return x as Handle;\n}\n", "f", "x.ts"), std::set<std::string_view>{});
    // PHP's parameters are its '$' names, after any type.
    EXPECT_EQ(localsOf("public function f(bool $required = true, ?bool $plugins = null, Foo &...$rest)\n{\n", "f",
                       "a.php"),
              (std::set<std::string_view>{"f", "required", "plugins", "rest"}));
}

// Where a local's type comes first, typed declarations declare locals; GNU
// style writes the return type on a line of its own and a blank before '('.
TEST(UsedNames, TypedLocalsAndGnuHeads) {
    struct Case {
        std::string_view path;
        std::string_view masked;
        std::set<std::string_view> locals;
    };
    const Case cases[] = {
        {"g.c", "int\ngetgr (const char *name, struct group *result,\n\t     char *buffer, size_t buflen)\n{\n",
         {"name", "result", "buffer", "buflen"}},
        // (`void`, a parameter's last word, is a keyword: never a used name.)
        {"a.c", "int f(void)\n{\n\tint len;\n\tstruct foo *p = x, *q;\n\tchar buf[64];\n\tunsigned long flags;\n}\n",
         {"void", "len", "p", "q", "buf", "flags"}},
        {"a.cpp", "void f() {\n\tfor (const auto &item : items) {}\n\tstd::string s;\n\tauto n = g();\n}\n",
         {"item", "s", "n"}},
        {"A.java", "void f() {\n    final Thread thread = start();\n    Map<String, List<Integer>> m = make();\n}\n",
         {"thread", "m"}},
        // Statements declare nothing; neither does a call or an assignment through a member.
        // (A goto's label is the body's own.)
        {"a.c", "int f(void)\n{\n\treturn len;\n\tgoto out;\n\tcall(a, b);\n\tp->next = q;\n\tcase KIND:\n}\n",
         {"void", "out"}},
        // Go names the variables of a list before their type.
        {"a.go", "func f() {\n\tvar count, total Widget\n}\n", {"f", "count", "total"}},
        // Python declares no typed locals.
        {"a.py", "def f():\n    Foo bar\n", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(localsOf(c.masked, "getgr", c.path), c.locals) << c.masked;
}

// Each language's own keywords are never used names there, and only there.
TEST(UsedNames, KeywordsOfTheSeedsLanguage) {
    EXPECT_EQ(usedOf("def seed(a):\n  try_it()\n  except (KeyError, Failure):\n  return True or register(a)\n",
                     "seed", "a.py"),
              (std::vector<std::string>{"try_it", "KeyError", "Failure", "register"}));
    EXPECT_EQ(usedOf("int seed(void)\n{\n\tregister long n = sizeof(double) + helper();\n\tgoto out;\n}\n", "seed",
                     "a.c"),
              (std::vector<std::string>{"helper"}));
    EXPECT_EQ(usedOf("boolean seed() {\n    return other instanceof Base && super.check();\n}\n", "seed", "A.java"),
              (std::vector<std::string>{"other", "Base"}));
    EXPECT_EQ(usedOf("def seed():\n  boolean(instanceof)\n", "seed", "a.py"),
              (std::vector<std::string>{"boolean", "instanceof"}));
}

// The names that forms inside a body bind, in each language's way:
// template and callback parameters, conditions, caught exceptions, `with`
// and `except` targets, comprehensions, a macro's parameters, labels. A
// plain assignment declares where no declaration word or type would.
TEST(UsedNames, NamesTheBodyBinds) {
    struct Case {
        std::string_view path;
        std::string_view masked;
        std::set<std::string_view> locals;
    };
    const Case cases[] = {
        {"a.ts",
         "function f(xs, source) {\n  xs.map((value) => value + 1);\n  xs.forEach(item => go(item));\n"
         "  const g = function (acc, cur) {};\n  xs.map(function each(y) { return y; });\n  try {} catch (e) {}\n"
         "  total = 3;\n}\n",
         {"f", "xs", "source", "value", "item", "g", "acc", "cur", "each", "y", "e"}},
        {"a.ts", "f(private readonly source: Observable<T>, public dest) {\n", {"source", "dest"}},
        {"a.cpp",
         "template <typename T, bool big_endian>\nvoid f(T x)\n{\n\tif (bool decided = check())\n\t\treturn;\n"
         "\tif (a && b) {}\n\t} else if (struct page *pg = next()) {}\n"
         "\tstd::ranges::sort(v, [](const Entry& left, auto right) { return true; });\n}\n",
         {"T", "big_endian", "x", "decided", "pg", "left", "right"}},
        {"a.c",
         "int f(int a)\n{\n#define PICK(regno, define) ((regno) + (define))\n\tgoto unlock;\n\tcache_active = 1;\n}\n",
         {"a", "regno", "define", "unlock"}},
        {"A.java",
         "void f(List<String> xs) {\n    xs.forEach(s -> use(s));\n    xs.sort((a, b) -> cmp(a, b));\n"
         "    try {} catch (IOException e) {}\n    count = 3;\n}\n",
         {"xs", "s", "a", "b", "e"}},
        {"a.py",
         "def f(obj):\n    with open(obj) as handle:\n        pass\n    try:\n        pass\n"
         "    except OSError as err:\n"
         "        pass\n    ys = [x * 2 for x in obj]\n    add = lambda a, b: a + b\n",
         {"obj", "handle", "err", "ys", "x", "add", "a", "b"}},
        {"a.go",
         "func f(p *T) {\n\tif n := len(p); n > 0 {\n\t}\n\trun := func(x int) int { return x }\n\tcount = 2\n}\n",
         {"f", "p", "n", "run", "x"}},
        {"a.rs", "fn f() {\n    let v = xs.iter().map(|x| x + 1);\n    spawn(move |y| y);\n}\n", {"v", "x", "y"}},
        {"a.rb", "def f\n  items.each do |item|\n  end\nend\n", {"item"}},
        {"a.php", "function f($a) {\n    fn($x) => $x + 1;\n    array_map(function ($y) { return $y; }, $a);\n}\n",
         {"f", "a", "x", "y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(localsOf(c.masked, "f", c.path), c.locals) << c.path << ": " << c.masked;
}

// No name of a number's suffix, a directive's word or `defined`, nor of the
// standard library's scopes (`std::move`); a scope of the tree's own names
// its member (`Parser::parse`), and a global scope's is one.
// A C file's directive ends a prose run, as a shell command's line does.
TEST(UsedNames, WhatNamesNothing) {
    EXPECT_EQ(usedOf("int seed(void)\n{\n\tx = 1ULL + 0x1fUL + 2.5f + helper();\n#if defined(CONFIG_X)\n"
                     "\tcall_it();\n#endif\n\treturn std::move(v) + Parser::parse(v) + ::top();\n}\n",
                     "seed", "a.c"),
              (std::vector<std::string>{"helper", "CONFIG_X", "call_it", "std", "Parser", "parse", "top"}));
    EXPECT_EQ(usedOf("def seed\n  @states.each do |state|\n    resolve state\n  end\n  set_accept\nend\n", "seed", "a.rb"),
              (std::vector<std::string>{"states.each/m", "resolve", "set_accept"}));
    EXPECT_EQ(usedOf("function seed() {\n  return $count + count2 + $.each;\n}\n", "seed", "a.js"),
              (std::vector<std::string>{"count2"}));
    EXPECT_EQ(usedOf("seed() {\n  describe_file\n  echo_it abc\n  other_fn\n}\n", "seed", "a.sh"),
              (std::vector<std::string>{"describe_file", "echo_it", "abc", "other_fn"}));
}

TEST(UsedNames, WhatIsUsed) {
    struct Case {
        std::string_view masked;
        std::vector<std::string> used;
    };
    const Case cases[] = {
        // Parameters, locals, keywords, short names and the symbol itself never count.
        {"def seed(arg):\n  loc = helper(arg, io)\n  return seed(loc)\n", {"helper"}},
        // A parameter's member is resolved in the seed's file; a receiver word likewise.
        {"def seed(x):\n  x.run()\n  self.render()\n", {"x.run/r", "self.render/r"}},
        {"function seed() {\n  return self::useXdg() + static::other();\n}\n", {"self.useXdg/r"}},
        // Only the first member of a chain; a keyword qualifier is dropped.
        {"fn seed() {\n  app.model.save(); return.nope\n}", {"app", "app.model/m"}},
        // Keyword arguments are skipped, their values are not.
        {"def seed():\n  call_it(key=value, other == third)\n",
         {"call_it", "value", "other", "third"}},
        // Three bare words in a row are prose, two are not.
        {"f()\n  walks far dogs;\n  static counter\n", {"counter"}},
        // Tags and annotations.
        {"f()\n  <div>{render(Widget)}</div> @Override </Panel>\n", {"render", "Widget", "Panel"}},
        // A comparison's right side is a use; a type argument is not (`size` here is no tag either).
        {"f()\n  for (i=0; i<sizeInWords(); i++) a[i]<limit; Reloc<size> r;\n",
         {"sizeInWords", "limit", "Reloc"}},
        // "->" reaches into a member as '.' does.
        {"int seed(struct dev *d)\n{\n\treturn d->ops->probe(d) + table->size;\n}",
         {"dev", "d.ops/r", "table", "table.size/m"}},
        // Names repeat once; the same name under another qualifier is another name.
        {"f()\n  util.load(); util.load(); other.load(); load2()\n", {"util", "util.load/m", "other", "other.load/m", "load2"}},
    };
    for (const Case& c : cases) EXPECT_EQ(usedOf(c.masked), c.used) << c.masked;
}

TEST(UsedNames, AtMost256) {
    std::string masked = "f()\n";
    for (int i = 0; i < 300; ++i) masked += "name" + std::to_string(i) + "();\n";
    const std::vector<std::string> used = usedOf(masked);
    ASSERT_EQ(used.size(), kMaxUsedNames);
    EXPECT_EQ(used.back(), "name255");
}

}  // namespace
}  // namespace prask

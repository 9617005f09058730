#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/dependencies/declared_names.h"
#include "impact/dependencies/dependency_scan.h"
#include "impact/dependencies/masked_definitions.h"
#include "impact/dependencies/muster_screen.h"
#include "impact/lexer/source_mask.h"
#include "impact/neighbours/ripple.h"
#include "impact/neighbours/ripple_names.h"

namespace prask {
namespace {

std::vector<std::string> rowsOf(const DependencyResult& result, std::span<const std::string_view> paths) {
    std::vector<std::string> rows;
    for (const DependencyRow& row : result.rows) {
        rows.push_back(std::string(row.name) + " " + std::string(paths[row.document]) + ":" +
                       std::to_string(row.line));
    }
    return rows;
}

// The text from `from` up to the end of the first `last` after it.
std::string_view between(std::string_view text, std::string_view from, std::string_view last) {
    const size_t start = text.find(from);
    return text.substr(start, text.find(last, start) + last.size() - start);
}

TEST(DependencyScan, OwnFileWinsCommonNamesDropNearestOfThreeKept) {
    const std::string seed =
        "def seed(arg):\n"
        "    local = own_helper(arg)\n"
        "    shared(local)\n"
        "    everywhere()\n"
        "    print('own_helper shared everywhere')\n";
    const std::string seed_file = seed + "def own_helper(x):\n    pass\n";
    const std::vector<std::string_view> paths = {"p/setup.py", "p/a/seed.py", "p/a/near.py", "p/b/far.py",
                                                 "p/c/other.py", "p/d/last.py", "p/a/js.js", "q/out.py"};
    const std::vector<std::string_view> bodies = {
        "",
        seed_file,
        "def own_helper():\n    pass\ndef shared():\n    pass\ndef everywhere(): pass\n",
        "def shared(): pass\ndef everywhere(): pass\n",
        "def shared(): pass\ndef everywhere(): pass\n",
        "def everywhere(): pass\n",
        "function shared() {}\n",
        "def shared(): pass\n",
    };
    Arena arena;
    const auto result = findDependencies(arena, bodies, paths, 1, std::string_view(seed_file).substr(0, seed.size()),
                                         "seed", buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(rowsOf(*result, paths), (std::vector<std::string>{"own_helper p/a/seed.py:6", "shared p/a/near.py:3"}));
    EXPECT_EQ(result->found, 2u);
}

// C writes a function's type before its name, its brace on the next line,
// its members behind "->" and its labels inside the body.
TEST(DependencyScan, CFunctionsWithTheirBracesBelow) {
    const std::string seed =
        "int seed(struct dev *dev, size_t count)\n"
        "{\n"
        "\tif (!dev->ready)\n"
        "\t\tgoto out;\n"
        "\tcount = grow_table(dev, count) + table_size(dev);\n"
        "\tflush_all(count,\n"
        "\t          dev->ops);\n"
        "out:\n"
        "\treturn count;\n"
        "}\n";
    const std::string seed_file = seed +
                                  "static size_t grow_table(struct dev *d,\n"
                                  "                         size_t n)\n"
                                  "{\n"
                                  "\treturn n;\n"
                                  "}\n";
    const std::vector<std::string_view> paths = {"lib/seed.c", "lib/flush.c", "lib/dev.h", "lib/table.cpp",
                                                 "lib/table.rs"};
    const std::vector<std::string_view> bodies = {
        seed_file,
        "/* flush_all(x) */\nvoid flush_all(size_t count, const struct ops *ops)\n{\n\tready = 0;\n}\n",
        "struct dev {\n\tint ready;\n};\nstatic inline int table_size(struct dev *d)\n{\n\treturn 0;\n}\n",
        "int table_size(Dev* d) {\n}\n",
        "fn table_size(d: Dev) {\n}\n",
    };
    Arena arena;
    const auto result = findDependencies(arena, bodies, paths, 0, std::string_view(seed_file).substr(0, seed.size()),
                                         "seed", buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    // `dev` and `count` are parameters, `out` a label, `ready` and `ops`
    // members. A .c seed looks in C's headers too, not in C++ or Rust files.
    EXPECT_EQ(rowsOf(*result, paths), (std::vector<std::string>{"grow_table lib/seed.c:11", "table_size lib/dev.h:4",
                                                                "flush_all lib/flush.c:2"}));
}

// Trees where the scan took uses for definitions: keywords, names the tree
// does not define, assignments and literal keys, variables declared with a
// type, continued lines, parameters of a GNU style head. Each row names the
// line that defines the name, or the name has no row.
TEST(DependencyScan, RowsNameWhereEachNameIsDefined) {
    struct Tree {
        std::string_view label;
        std::vector<std::string_view> paths;
        std::vector<std::string_view> bodies;  // the first holds the seed, from its start
        size_t seed_size;                      // bytes of the seed's unit
        std::vector<std::string> rows;
    };
    const std::string_view python_seed =
        "def seed(data, funcname=None):\n"
        "    try:\n"
        "        n = len(data)\n"
        "        if isinstance(data, list) and True:\n"
        "            helper(n, callable)\n"
        "    except (KeyError, AttributeError):\n"
        "        pass\n"
        "    return LIMIT\n";
    const std::string_view go_seed =
        "func seed(p *Pkg) int {\n"
        "\tb := &Builder{\n"
        "\t\tPackage: p,\n"
        "\t}\n"
        "\tshlib = filepath.Base(shlib)\n"
        "\treturn helper(b.Package)\n"
        "}\n";
    const std::string_view java_seed =
        "    void seed(X509Certificate cert) {\n"
        "        Thread t = start();\n"
        "        reverse = cert;\n"
        "        helper(t, reverse);\n"
        "    }\n";
    const std::string_view js_seed =
        "function seed(url) {\n"
        "  return request(url, options, retry);\n"
        "}\n";
    const std::string_view gnu_seed =
        "int\n"
        "seed (const char *name, char *buffer,\n"
        "       size_t buflen, int *errnop)\n"
        "{\n"
        "  buffer[buflen - 1] = 0;\n"
        "  if (*errnop == ERANGE && sizeof (long) > 4)\n"
        "    return lookup (name);\n"
        "  return strlen (name);\n"
        "}\n";
    const std::string_view rust_seed =
        "fn seed(cx: &mut Context<'_>) -> u8 {\n"
        "    tick_count(cx) + Drop::drop(cx)\n"
        "}\n";
    const std::string_view cpp_seed =
        "uint64_t seed(uint64_t v) {\n"
        "    return helperB(v) + kBuiltinOutputCap + kOther + kThird + kDefaultOutputCeiling;\n"
        "}\n";
    const std::string_view java_constants_seed =
        "    int seed(int n) {\n"
        "        return n % MAXN + TABLE.size() + Limits.CAP + IOException.x;\n"
        "    }\n"
        "    static final int MAXN = 8;\n"
        "    private static final Map<String, Integer> TABLE = new HashMap<>();\n"
        "    abstract void close()\n"
        "        throws IOException;\n"
        "}\n";
    const std::string_view js_literal_seed =
        "function seed(x) {\n"
        "  return fnKey(x) + keyOnly;\n"
        "}\n";
    const std::string_view cpp_call_seed =
        "int seed(int a) {\n"
        "    return std::min(a, kLimit) + helper(a);\n"
        "}\n";
    const std::string_view cpp_member_seed =
        "int seed(Scratch& s) {\n"
        "    __m128i v = lane(marks);\n"
        "    return marks.size();\n"
        "}\n";
    const std::string_view rust_path_seed =
        "fn seed() -> u8 {\n"
        "    use tokio_test::task;\n"
        "    let x = time::sleep(futures::ready());\n"
        "    inner(x) + task::spawn(x) + Clock::now()\n"
        "}\n";
    const std::string_view js_callback_seed =
        "function seed (pkg, { steps, root }) {\n"
        "  return helper(root, steps, stream)\n"
        "}\n";
    const std::string_view python_statements_seed =
        "def seed(opt, value):\n"
        "    if hasattr(value, 'x') and len(opt) > 2:\n"
        "        return devminor(isinstance(value, tuple))\n";
    std::string long_call = "info = dict(\n";
    for (int i = 0; i < 40; ++i) long_call += "    key" + std::to_string(i) + " = 'a value of some length',\n";
    long_call += "    devminor = 'Device minor number.',\n)\n";
    const std::string_view js_names_seed =
        "function seed(res) {\n"
        "  return output(res.status) + code;\n"
        "}\n";
    const std::string_view kernel_seed =
        "static loff_t seed(struct file *f, int whence)\n"
        "{\n"
        "\tif (whence == TASK_DEAD)\n"
        "\t\treturn (loff_t)GFP_NOWAIT;\n"
        "\treturn 0;\n"
        "}\n";
    const Tree trees[] = {
        {"python", {"p/setup.py", "p/a/seed.py", "p/a/other.py"},
         {"", python_seed,
          "import struct\n"
          "def helper(n, callable=callable,\n"
          "           isinstance=isinstance):\n"
          "    len, = struct.unpack('<i', n)\n"
          "    callable, other = \\\n"
          "        pair\n"
          "LIMIT = 3\n"
          "True = 1\n"},
         python_seed.size(), {"helper p/a/other.py:2", "LIMIT p/a/other.py:7"}},
        {"go", {"g/go.mod", "g/seed.go", "g/builder.go"},
         {"", go_seed,
          "type Builder struct {\n\tPackage *Pkg\n}\n"
          "func helper(b *Pkg) int {\n\tshlib = filepath.Base(shlib)\n\tx := T{Package: b}\n\treturn 0\n}\n"},
         go_seed.size(), {"Builder g/builder.go:1", "helper g/builder.go:4"}},
        {"java", {"j/pom.xml", "j/Seed.java", "j/Other.java"},
         {"", java_seed,
          "class Other {\n"
          "    private Thread thread;\n"
          "    final X509Certificate forward;\n"
          "    static {\n"
          "        reverse = start();\n"
          "    }\n"
          "    void helper(Thread t, Object o) {\n"
          "        reverse = null;\n"
          "    }\n"
          "}\n"},
         java_seed.size(), {"helper j/Other.java:7"}},
        {"js", {"w/package.json", "w/seed.js", "w/client.js"},
         {"", js_seed,
          "const defaults = {\n"
          "  retry: undefined,\n"
          "  options: {\n"
          "  },\n"
          "  request: function (u) {\n"
          "    return u.split(',').map(char => HTTP.test(char));\n"
          "  },\n"
          "};\n"},
         js_seed.size(), {"request w/client.js:5"}},
        {"gnu", {"c/Makefile", "c/getgr.c", "c/lookup.h"},
         {"", gnu_seed,
          "#define ERANGE 34\n"
          "static int\n"
          "lookup (const char *name)\n"
          "{\n"
          "  char *buffer = 0;\n"
          "  buffer[0] = '\\xff';\n"
          "  if (*errnop == ERANGE)\n"
          "    return 1;\n"
          "  return 0;\n"
          "}\n"
          "size_t len = strlen\n"
          "  ? strlen (name) : 0;\n"},
         gnu_seed.size(), {"ERANGE c/lookup.h:1", "lookup c/lookup.h:3"}},
        // A lifetime opens no string: the body after it is still a body. (`Drop::drop` is the
        // trait's, no namesake's.)
        {"rust", {"r/Cargo.toml", "r/seed.rs", "r/tick.rs"},
         {"", rust_seed,
          "impl<'a> Drop for Ticker<'a> {\n"
          "    fn drop(&mut self) {\n"
          "        let tick_count = 1;\n"
          "    }\n"
          "}\n"
          "pub fn tick_count(cx: &Context) -> u8 {\n"
          "    0\n"
          "}\n"},
         rust_seed.size(), {"tick_count r/tick.rs:6"}},
        {"kernel", {"k/seed.c", "k/types.h", "k/sched.h", "k/gfp.h"},
         {kernel_seed,
          "typedef long long __kernel_loff_t;\n"
          "typedef __kernel_loff_t loff_t;\n",
          "static loff_t pos;\n"
          "enum task_state {\n\tTASK_RUNNING,\n\tTASK_DEAD = 4,\n};\n",
          "#define GFP_NOWAIT (GFP_KERNEL & ~1)\n"},
         kernel_seed.size(), {"loff_t k/types.h:2", "TASK_DEAD k/sched.h:4", "GFP_NOWAIT k/gfp.h:1"}},
        // Nested build folders are one project: a name no file of the seed's
        // folder defines is found under the folder that holds it; typed
        // constants at file scope or in a namespace define their names.
        {"nested cmake",
         {"x/CMakeLists.txt", "x/a/seed.cpp", "x/a/CMakeLists.txt", "x/b/CMakeLists.txt", "x/b/caps.h", "x/b/b.cpp"},
         {"", cpp_seed, "", "",
          "namespace caps {\n"
          "inline constexpr uint64_t kBuiltinOutputCap = 102400;\n"
          "const int kOther = 5;\n"
          "static const int kThird = 6;\n"
          "extern const uint64_t kDefaultOutputCeiling;\n"
          "}\n",
          "const uint64_t kDefaultOutputCeiling = 1 << 20;\n"
          "int helperB(int y) {\n"
          "    int kOther = 3;\n"
          "    return y;\n"
          "}\n"},
         cpp_seed.size(),
         {"helperB x/b/b.cpp:2", "kBuiltinOutputCap x/b/caps.h:2", "kOther x/b/caps.h:3", "kThird x/b/caps.h:4",
          "kDefaultOutputCeiling x/b/b.cpp:1"}},
        // Python's statement words lead no definition, a '\\' continues a
        // line, and a call's keyword argument belongs to the call however
        // far above it opened.
        {"python statements",
         {"py/setup.py", "py/seed.py", "py/big.py", "py/fancy.py", "py/helpers.py", "py/tar.py"},
         {"", python_statements_seed, long_call,
          "def check(opt):\n"
          "    assert len(opt) > 2 and opt[:2] == '--'\n"
          "    global hasattr\n"
          "    del isinstance\n",
          // `//` left a bracket open in the masked text; the next def closes it.
          "def cram(n):\n    return max(0, (n-3)//2)\ndef devminor(x):\n    return x\n",
          "def pick(value):\n"
          "    if not isinstance(value, X) and \\\n"
          "            hasattr(value, '_fields'):\n"
          "        pass\n"},
         python_statements_seed.size(), {"devminor py/helpers.py:3"}},
        // A comparison and an element's assignment bind nothing; `#output` is
        // another name than `output`.
        {"js comparisons and private names", {"w3/package.json", "w3/seed.js", "w3/other.js"},
         {"", js_names_seed,
          "output[0] = 1\n"
          "const redirect =\n"
          "  code === 301 ||\n"
          "  code !== 302\n"
          "class Other {\n"
          "  #output (items, limiter) {\n"
          "  }\n"
          "}\n"
          "function output(x) {\n"
          "  return x;\n"
          "}\n"},
         js_names_seed.size(), {"output w3/other.js:9"}},
        // A call means a function: `std::min(` is no field `int min = 0;`.
        {"cpp calls", {"c2/CMakeLists.txt", "c2/seed.cpp", "c2/sketch.h"},
         {"", cpp_call_seed,
          "struct Sketch {\n"
          "    int min = 0;\n"
          "};\n"
          "static const int kLimit = 3;\n"
          "int helper(int a) { return a; }\n"},
         cpp_call_seed.size(), {"kLimit c2/sketch.h:4", "helper c2/sketch.h:5"}},
        // A constructor's initialisers define nothing, nor does an
        // operator's result type.
        {"cpp members", {"c3/CMakeLists.txt", "c3/seed.cpp", "c3/scratch.h"},
         {"", cpp_member_seed,
          "struct Scratch {\n"
          "    explicit Scratch(int* m)\n"
          "        : current{m},\n"
          "          marks(m) {}\n"
          "    int current;\n"
          "    std::vector<int> marks;\n"
          "    const __m128i& operator[](int k) const { return plane[k]; }\n"
          "};\n"},
         cpp_member_seed.size(), {"Scratch c3/scratch.h:1", "marks c3/scratch.h:6"}},
        // A name heading a `::` path is a module or a type, never a field or a
        // function; a `let` in a macro's body binds a local.
        {"rust paths", {"r2/Cargo.toml", "r2/seed.rs", "r2/lib.rs"},
         {"", rust_path_seed,
          "macro_rules! join {\n"
          "    () => {\n"
          "        let mut futures = 1;\n"
          "    };\n"
          "}\n"
          "struct Handle {\n"
          "    task: u8,\n"
          "}\n"
          "pub mod time;\n"
          "pub fn task() {}\n"
          "fn inner(x: u8) -> u8 { x }\n"
          "pub struct Clock;\n"},
         rust_path_seed.size(), {"inner r2/lib.rs:11", "Clock r2/lib.rs:12"}},
        // Every name of a destructured parameter is a parameter; a callback's
        // `const` is its own local.
        {"js callbacks", {"w4/package.json", "w4/seed.js", "w4/other.js"},
         {"", js_callback_seed,
          "registry = new Registry((ref) => {\n"
          "  const stream = ref.deref()\n"
          "})\n"
          "const root = 1\n"
          "function helper (a) {\n"
          "  return a\n"
          "}\n"},
         js_callback_seed.size(), {"helper w4/other.js:5"}},
        {"java constants", {"j2/pom.xml", "j2/Seed.java"}, {"", java_constants_seed}, java_constants_seed.find("    static"),
         {"MAXN j2/Seed.java:4", "TABLE j2/Seed.java:5"}},
        // A key of a one-line literal whose value is a function reads as one on its own line.
        {"js one-line literal", {"w2/package.json", "w2/seed.js", "w2/cfg.js"},
         {"", js_literal_seed, "const cfg = { keyOnly: 1, fnKey: function (a) { return a; } };\n"},
         js_literal_seed.size(), {"fnKey w2/cfg.js:1"}},
    };
    for (const Tree& tree : trees) {
        SCOPED_TRACE(tree.label);
        const size_t seed_document = tree.bodies[0].empty() ? 1 : 0;
        Arena arena;
        const auto result = findDependencies(arena, tree.bodies, tree.paths, static_cast<uint32_t>(seed_document),
                                             tree.bodies[seed_document].substr(0, tree.seed_size), "seed",
                                             buildMusterScreen);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(rowsOf(*result, tree.paths), tree.rows);
    }
}

// Trees of the faults where a row named another thing than the body's
// name, or a called function of the seed's own file had none: parameters
// and locals in each language's forms, modules the file imports, members a
// bare name cannot reach, C's tags, fields and macro-declared globals, Go's
// grouped items, a Java class under an annotation with arguments, shell
// calls and C calls on lines of their own. Each row names the line that
// defines the name, or the name has no row.
TEST(DependencyScan, RowsAreTheBodysNames) {
    struct Tree {
        std::string_view label;
        std::vector<std::string_view> paths;
        std::vector<std::string_view> bodies;  // the first holds the seed, from its start
        std::string_view symbol;
        std::string_view seed;  // the seed's unit, as it stands in the first body
        std::vector<std::string> rows;
    };
    const std::string_view python_seed =
        "def swap_item(obj, item, new_val):\n"
        "    try:\n"
        "        name = socket.gethostname() + bz2.x\n"
        "    except OSError as err:\n"
        "        print(err)\n"
        "    return load_record(item) + len(name) + nested_helper()\n";
    const std::string python_file = "import socket\nimport bz2\n" + std::string(python_seed);
    const std::string_view ts_seed =
        "export function seed(xs: number[], source: string) {\n"
        "  const out = xs.map((value) => value + 1);\n"
        "  xs.forEach(item => helper(item));\n"
        "  try { go(); } catch (e) { log(e); }\n"
        "  return out;\n"
        "}\n";
    const std::string ts_file = std::string(ts_seed) + "function helper(x: number) {}\n";
    const std::string_view c_seed =
        "static int seed(struct module *mod, int regno)\n"
        "{\n"
        "\tsize_t offset = 1ULL;\n"
        "\tif (decided)\n"
        "\t\tgoto unlock;\n"
        "\tcache_active = 1;\n"
        "\tspin_lock(&callback_lock);\n"
        "\tmod->d_hash = d_hash(mod) + limit;\n"
        "unlock:\n"
        "\treturn 0;\n"
        "}\n";
    const std::string c_file = "#include \"dev.h\"\nstatic DEFINE_SPINLOCK(callback_lock);\nint cache_active;\n" +
                               std::string(c_seed) +
                               "int d_hash(struct module *m) { return 0; }\nEXPORT_SYMBOL(d_hash);\n"
                               "DECLARE_KEY(limit);\nstatic ATTR_RO(module);\n";
    const std::string_view go_seed =
        "func seed(p *T) int {\n"
        "\tfmt.Println(Alpha, Beta, limitA)\n"
        "\treturn Limit + helper() + cap(make(chan int))\n"
        "}\n";
    const std::string go_file = "package main\n\nimport (\n\t\"fmt\"\n)\n\nconst (\n\tAlpha = iota\n\tBeta\n)\n\n"
                                "var (\n\tlimitA = 3\n)\n\n" +
                                std::string(go_seed) +
                                "func (t *T) helper() int { return 0 }\nfunc helper() int { return 1 }\n";
    const std::string_view java_file =
        "@SuppressWarnings(\"removal\")\n"
        "public class A {\n"
        "    void seed(String s) {\n"
        "        helper(s);\n"
        "        other();\n"
        "    }\n"
        "    private void helper(String x) {}\n"
        "    @Deprecated(since = \"9\")\n"
        "    void other() {}\n"
        "}\n";
    const std::string_view java_seed = java_file.substr(java_file.find("    void seed"), 68);
    // A command's first word runs it, whatever words follow.
    const std::string_view shell_seed =
        "seed() {\n  describe_file \"$a\"\n  echo abc\n  other_fn\n  by_ref -n \"$x\" cur prev words\n}\n";
    const std::string shell_file =
        std::string(shell_seed) + "describe_file() { :; }\nother_fn() {\n  :\n}\nby_ref() { :; }\n";
    const std::string_view ifdef_file =
        "static int helper_one(int x) { return x; }\n"
        "static int helper_two(int x) { return x; }\n"
        "int seed(int a)\n{\n#ifdef CONFIG_X\n\thelper_one(a);\n#else\n\thelper_two(a);\n#endif\n\treturn 0;\n}\n";
    const std::string_view ifdef_seed = ifdef_file.substr(ifdef_file.find("int seed"));
    const std::string_view include_seed = "int seed(int *lock)\n{\n\tspin_lock_irq(lock);\n\teverywhere();\n}\n";
    const std::string include_file = "#include <linux/spinlock.h>\n" + std::string(include_seed);
    const std::string_view rust_seed =
        "pub fn seed() {\n    timer::sleep();\n    let v = vec![1].iter().map(|x| x + 1);\n    helper(v);\n}\n";
    const std::string rust_file =
        "mod timer {\n    pub fn sleep() {}\n}\n" + std::string(rust_seed) + "fn helper<T>(v: T) {}\n";
    // A regex's and a pattern's unpaired brackets, escaped braces and an
    // escaped backslash before a real brace leave the functions below whole.
    const std::string_view shell_brackets_file =
        "vars() {\n  if [[ $cur =~ ^(\\$\\{[#!]?)\\[([^]]*)$ ]]; then\n    return 0\n"
        "  elif [[ $cur =~ ^\\$\\{[#!]?[A-Za-z0-9_]*\\[.*\\]$ ]]; then\n    return 1\n  fi\n}\n"
        "trim() {\n  cur=${cur%\\\\}\n}\nhelper() {\n  :\n}\nseed() {\n  local cur\n  helper || return\n}\n";
    const std::string_view shell_brackets_seed = shell_brackets_file.substr(shell_brackets_file.find("seed()"));
    // Functions and variables of the function around the seed are its own;
    // those of another function are not.
    const std::string_view closure_file =
        "function build (gyp) {\n"
        "  let command = 'make'\n"
        "  function chownOk (er) { return er }\n"
        "  function other () {\n"
        "    function hidden () {}\n"
        "  }\n"
        "  function seed (x) {\n"
        "    if (chownOk(x) && hidden()) run(command)\n"
        "  }\n"
        "}\n"
        "function run (c) {}\n";
    const std::string_view closure_seed = between(closure_file, "  function seed", "  }\n");
    const std::string_view private_file =
        "class Fetcher {\n  #load () {\n    return 1\n  }\n  seed () {\n    return this.#load() + load()\n  }\n}\n";
    const std::string_view private_seed = between(private_file, "  seed", "  }\n");
    // A class's own methods, a predicate's name with its '?', a global
    // after its '$' and a local beside it in one assignment.
    const std::string_view ruby_file =
        "class Lex\n"
        "  def self.compile_quiet(code)\n"
        "    yield code\n"
        "  end\n"
        "\n"
        "  def exclusive?(attr)\n"
        "    attr\n"
        "  end\n"
        "\n"
        "  def self.seed(code, exclusive)\n"
        "    verbose, $VERBOSE = $VERBOSE, nil\n"
        "    compile_quiet(code) { |inner| inner }\n"
        "    exclusive && exclusive?(code) && verbose\n"
        "  end\n"
        "end\n";
    const std::string_view ruby_seed = between(ruby_file, "  def self.seed", "  end\n");
    const std::string_view java_loop_file =
        "class Bits {\n  void seed(int[] data) {\n    for (int i=0; i<sizeInWords(); i++) data[i] = 0;\n  }\n"
        "  int sizeInWords() { return 1; }\n}\n";
    const std::string_view java_loop_seed = between(java_loop_file, "  void seed", "  }\n");
    const Tree trees[] = {
        // A module's name, a class's method, a function's nested def and a
        // variable's name are no function's: `load_record(` is the def's,
        // though another file sorts first.
        {"python", {"py/main.py", "py/other.py", "py/zz.py"},
         {python_file,
          "class socket:\n    pass\n\nclass Printer:\n    def print(self, x):\n        pass\n\n"
          "obj = None\nitem = 3\nbz2 = None\nload_record = make_loader()\n"
          "def outer():\n    def nested_helper():\n        pass\n",
          "def load_record(path):\n    return path\n"},
         "swap_item", python_seed, {"load_record py/zz.py:1"}},
        {"typescript", {"ts/a.ts", "ts/b.ts"},
         {ts_file,
          "export interface Thing {\n  value: number;\n  source: string;\n}\n"
          "class K {\n  log(x) {}\n  item: number;\n}\nexport function log(x) {}\n"},
         "seed", ts_seed, {"helper ts/a.ts:7", "log ts/b.ts:9"}},
        // A tag names a type, a field only a member access reaches, and a
        // member access reaches a field alone; a global assigned is a use.
        {"c", {"c/seed.c", "c/dev.h"},
         {c_file,
          "struct module {\n\tint d_hash;\n\tint module;\n};\n"
          "struct other { int limit; void *module; int decided; int callback_lock; int offset; int unlock; };\n"
          "static int limit = 3;\nint ULL;\nint decided;\n"},
         "seed", c_seed,
         {"module c/dev.h:1", "decided c/dev.h:8", "cache_active c/seed.c:3", "callback_lock c/seed.c:2",
          "d_hash c/seed.c:15", "limit c/dev.h:6"}},
        {"go", {"g/main.go", "g/other.go"},
         {go_file, "package main\n\ntype fmt struct{ Limit int }\ntype S struct {\n\tLimit int\n}\n"
                   "var (\n\tchans = pick(\n\t\tmake(chan int),\n\t)\n)\n"
                   "var unsupported = []any{\n\tmake(chan int),\n\tfunc(a int) bool { return true },\n}\n"},
         "seed", go_seed, {"Alpha g/main.go:8", "Beta g/main.go:9", "limitA g/main.go:13", "helper g/main.go:21"}},
        {"java annotation", {"j/A.java"}, {java_file}, "seed", java_seed,
         {"helper j/A.java:7", "other j/A.java:9"}},
        {"shell", {"sh/a.sh"}, {shell_file}, "seed", shell_seed,
         {"describe_file sh/a.sh:7", "other_fn sh/a.sh:8", "by_ref sh/a.sh:11"}},
        {"c conditional", {"c2/s.c"}, {ifdef_file}, "seed", ifdef_seed,
         {"helper_one c2/s.c:1", "helper_two c2/s.c:2"}},
        // However many copies define it, a name is placed in the header the seed's file includes.
        {"c includes",
         {"k/cpuset.c", "k/include/linux/spinlock.h", "k/tools/a/spinlock.h", "k/tools/b/spinlock.h",
          "k/tools/c/spinlock.h", "k/tools/d/lock.h"},
         {include_file, "static inline void spin_lock_irq(int *lock)\n{\n}\n",
          "static inline void spin_lock_irq(int *l)\n{\n}\nstatic inline void everywhere(void)\n{\n}\n",
          "static inline void spin_lock_irq(int *l)\n{\n}\nstatic inline void everywhere(void)\n{\n}\n",
          "static inline void spin_lock_irq(int *l)\n{\n}\nstatic inline void everywhere(void)\n{\n}\n",
          "static inline void everywhere(void)\n{\n}\n"},
         "seed", include_seed, {"spin_lock_irq k/include/linux/spinlock.h:1"}},
        {"rust module", {"rs/lib.rs"}, {rust_file}, "seed", rust_seed, {"timer rs/lib.rs:1", "sleep rs/lib.rs:2", "helper rs/lib.rs:9"}},
        {"shell brackets", {"sh/b.sh"}, {shell_brackets_file}, "seed", shell_brackets_seed, {"helper sh/b.sh:11"}},
        {"javascript closure", {"js/build.js", "js/other.js"},
         {closure_file, "var command = 2\nfunction chownOk () {}\nfunction hidden () {}\n"}, "seed", closure_seed,
         {"chownOk js/build.js:3", "hidden js/other.js:3", "run js/build.js:11", "command js/build.js:2"}},
        {"javascript private member", {"js/fetch.js", "js/load.js"}, {private_file, "function load () {}\n"}, "seed",
         private_seed, {"this.#load js/fetch.js:2", "load js/load.js:1"}},
        {"ruby", {"rb/lex.rb", "rb/other.rb"}, {ruby_file, "VERBOSE = 1\ndef verbose\nend\n"}, "seed", ruby_seed,
         {"compile_quiet rb/lex.rb:2", "exclusive? rb/lex.rb:6"}},
        {"java comparison", {"j/Bits.java"}, {java_loop_file}, "seed", java_loop_seed,
         {"sizeInWords j/Bits.java:5"}},
        // A def nested beside the seed is its sibling's; one nested in another function is not.
        {"python nested", {"py2/a.py"},
         {"def outer(x):\n    def helper(y):\n        return y\n\n    def seed(z):\n        return helper(z) + hidden()\n"
          "\n    return seed\n\n\ndef other():\n    def hidden():\n        pass\n"},
         "seed", "    def seed(z):\n        return helper(z) + hidden()\n", {"helper py2/a.py:2"}},
        // An item of a composite literal under a key's `&T{` defines nothing: `byte` is a builtin.
        {"go literal", {"g2/a.go", "g2/b.go"},
         {"package x\n\nfunc seed() []byte {\n\treturn []byte(helper())\n}\n",
          "package x\n\nvar tests = []struct {\n\tValue any\n}{\n\t{\n\t\tValue: &T{\n\t\t\tStr:   \"str\",\n"
          "\t\t\tBytes: []byte(\"byt\"),\n\t\t\tPtr:   &P{},\n\t\t},\n\t},\n}\n\nfunc helper() string { return \"\" }\n"},
         "seed", "func seed() []byte {\n\treturn []byte(helper())\n}\n", {"helper g2/b.go:15"}},
    };
    for (const Tree& tree : trees) {
        SCOPED_TRACE(tree.label);
        Arena arena;
        const std::string_view body = tree.bodies[0];
        const size_t start = body.find(tree.seed);
        ASSERT_NE(start, std::string_view::npos);
        const auto result = findDependencies(arena, tree.bodies, tree.paths, 0, body.substr(start, tree.seed.size()),
                                             tree.symbol, buildMusterScreen);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(rowsOf(*result, tree.paths), tree.rows);
    }
}

// One file searched as the scan does it (most lines judged from the unmasked
// text, the file masked only where that cannot tell) against the plain way:
// the whole file masked, every line asked which names occur and whether it
// defines each, on generated C-like text with comments, strings, labels,
// directives and enum and typedef bodies, read as C and as another language.
TEST(DependencyScan, FileSearchAgreesWithMaskingEveryLine) {
    const std::string seed = "int seed(void)\n{\n\treturn alpha(beta, gamma) + delta;\n}\n";
    const std::vector<std::string_view> paths = {"s.c"};
    const std::vector<std::string_view> bodies = {seed};
    Arena arena;
    Result<DependencySearch> search = DependencySearch::prepare(arena, bodies, paths, 0, seed, "seed");
    ASSERT_TRUE(search.has_value());
    const std::vector<std::string_view> names = {"alpha", "beta", "gamma", "delta"};
    const std::vector<bool> called = {true, false, false, false};  // a call takes no field or variable
    ASSERT_EQ(search->patterns().size(), names.size());
    auto screen = buildMusterScreen(search->patterns());
    ASSERT_TRUE(screen.has_value());

    const std::array<std::string_view, 37> pieces = {
        "alpha", "beta", "gamma", "delta", " ", " ", "\t", "\n", "\n", "(", ")", "{", "}", "=", ";", ",", ":",
        "*", "static ", "int ", "struct ", "return ", "if ", "/*", "*/", "//", "\"", "'", "#", "\\", "x", "->",
        "#define ", "enum ", "typedef ", "} ", "\n}"};
    std::mt19937 random(5106);
    FileSearchScratch scratch;
    std::string masking;
    // The text of the line after a signature decides whether its brace counts.
    const std::array<std::string_view, 3> chosen = {"int alpha(void)\n/* c */ {\n}\n", "int alpha(void)\n  {\n",
                                                    "beta:\n\"x\" int gamma(int a) // (\n{\n"};
    for (int round = 0; round < 20000; ++round) {
        std::string body(round < 3 ? chosen[round] : "");
        for (int i = round < 3 ? 0 : std::uniform_int_distribution<int>(1, 40)(random); i > 0; --i) {
            body += pieces[std::uniform_int_distribution<size_t>(0, pieces.size() - 1)(random)];
        }
        const LanguageProfile& language = round % 2 == 0 ? profileOf("a.c") : defaultProfile();
        std::vector<std::string> plain;
        masking.assign(body.size(), ' ');
        const std::string_view masked = maskSource(masking.data(), body, false, language.lexer_rule);
        MaskedDefinitions definitions(masked, language);
        std::vector<bool> occurs(names.size()), defined(names.size());
        uint32_t number = 1;
        for (size_t start = 0; start <= body.size(); ++number) {
            const size_t end = std::min(body.find('\n', start), body.size());
            const std::string_view line = masked.substr(start, end - start);
            (*screen)->whichOccur(line, occurs);
            for (size_t p = 0; p < names.size(); ++p) {
                if (!occurs[p] || defined[p] || !definitions.defines(start, line, names[p])) continue;
                if (called[p] && declaresValueOnly(line, names[p])) continue;
                if (definitions.definesMember(start, names[p])) continue;  // a C seed's bare names reach no field
                defined[p] = true;
                plain.push_back(std::to_string(p) + "@" + std::to_string(number) + ":" +
                                body.substr(start, end - start));
            }
            start = end + 1;
        }
        std::vector<std::string> fast;
        for (const FileDefinition& found : search->searchFile(**screen, body, 1, language, scratch)) {
            fast.push_back(std::to_string(found.pattern) + "@" + std::to_string(found.line) + ":" + found.text);
        }
        ASSERT_EQ(fast, plain) << "[" << body << "] as " << language.name;
    }
}

// A declaring word alone on the body's last line (a block's `let`, Go's
// bodiless `func`): no byte past the body is read. Each body lies in a
// buffer of its own length, so the address sanitizer sees a read past it.
TEST(DependencyScan, ADeclaringWordAloneAtTheBodysEndEndsTheStatement) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"if (x) {\nlet", "a.js"}, {"if (x) {\nconst", "a.js"}, {"if (x) {\nclass", "a.ts"}, {"var x\nfunc", "a.go"}};
    for (const auto& [text, path] : cases) {
        const auto buffer = std::make_unique<char[]>(text.size());
        std::copy(text.begin(), text.end(), buffer.get());
        const std::string_view body(buffer.get(), text.size());
        MaskedDefinitions definitions(body, profileOf(path));
        const size_t line = body.find('\n') + 1;
        EXPECT_FALSE(definitions.defines(line, body.substr(line), "x")) << text;
    }
}

TEST(DependencyScan, EmptySeedGivesNothing) {
    const std::vector<std::string_view> paths = {"a.py"};
    const std::vector<std::string_view> bodies = {"def f(): pass\n"};
    Arena arena;
    const auto result = findDependencies(arena, bodies, paths, 0, "", "f", buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(result->rows.empty());
    EXPECT_EQ(result->found, 0u);
}

TEST(Ripple, CallsOfDistinctiveUnitsInOtherFiles) {
    std::vector<std::string> paths = {"src/dep.go", "src/spaced.go", "src/longer.go", "src/mention.go",
                                      "src/both.go", "src/other.py", "README.md"};
    std::vector<std::string> bodies = {"func runMain() { seed() }\n", "x := runMain  \t(1)\n", "runMainly()\n",
                                       "// runMain\n", "startAll(); runMain()\n", "runMain()\n", "runMain()\n"};
    for (int i = 0; i < 20; ++i) {
        paths.push_back("src/many" + std::to_string(i) + ".go");
        bodies.push_back("startAll()\n");
    }
    const std::vector<std::string_view> path_views(paths.begin(), paths.end());
    const std::vector<std::string_view> body_views(bodies.begin(), bodies.end());
    const std::vector<DependentRow> rows = {{"runMain", 0, 1, 0, 0, 0}, {"startAll", 0, 2, 0, 0, 0},
                                            {"init", 0, 3, 0, 0, 0}};
    const auto result = findRipple(rows, "seed", body_views, path_views, ".go", buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->rows.size(), kMaxRippleRows);
    EXPECT_EQ(result->found, 22u);  // spaced, both and the 20 callers of startAll
    EXPECT_EQ(path_views[result->rows[0].document], "src/spaced.go");
    EXPECT_EQ(result->rows[0].via, "runMain");
    EXPECT_EQ(path_views[result->rows[1].document], "src/both.go");
    EXPECT_EQ(result->rows[1].via, "runMain");  // the first name wins
    EXPECT_EQ(result->rows[2].via, "startAll");

    const auto any = findRipple(rows, "seed", body_views, path_views, "", buildMusterScreen);
    ASSERT_TRUE(any.has_value());
    EXPECT_EQ(any->found, 23u);  // the Python caller too; README.md is no source
}

// A member without a call is a field before a method of the name; a name
// that a destructured require binds lives in the required module or
// outside the corpus, never in another loaded file.
TEST(DependencyScan, MembersByKindAndRequiredNames) {
    const std::string seed =
        "function seed(n, p) {\n"
        "  output.standard(n);\n"
        "  return p.next + fetchRow();\n"
        "}\n";
    const std::string seed_file = "const { output } = require('proc-log')\n" + seed +
                                  "class Walker {\n  next() {\n    return 1;\n  }\n}\n"
                                  "class Node {\n  next = null;\n}\n"
                                  "function fetchRow() {\n  return 1;\n}\n";
    const std::vector<std::string_view> paths = {"w4/package.json", "w4/seed.js", "w4/other.js"};
    const std::vector<std::string_view> bodies = {"", seed_file, "class Out {\n  output (items) {\n  }\n}\n"};
    Arena arena;
    const size_t seed_start = seed_file.find("function seed");
    const auto result = findDependencies(arena, bodies, paths, 1,
                                         std::string_view(seed_file).substr(seed_start, seed.size()), "seed",
                                         buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(rowsOf(*result, paths), (std::vector<std::string>{"p.next w4/seed.js:12", "fetchRow w4/seed.js:14"}));
}

// A file that only defines, declares or prototypes a unit of the same name
// is no second hop; one that calls it is.
TEST(Ripple, DefinitionsAndPrototypesAreNoCalls) {
    const std::vector<std::string_view> paths = {"b.c", "c.c", "d.c", "e.c", "f.c"};
    const std::vector<std::string_view> bodies = {
        "int userfn(void) { return seedfn(); }\n",
        "static int userfn(void)\n{\n  return 1;\n}\n",
        "extern int userfn (void);\n",
        "int g(void) { return userfn() + 1; }\n",
        "int\nuserfn (void)\n{\n}\nint main(void) { return helper_main(); }\n",
    };
    const std::vector<DependentRow> rows = {{"userfn", 0, 1, 0, 0, 0}, {"main", 0, 1, 0, 0, 0}};
    const auto result = findRipple(rows, "seedfn", bodies, paths, ".c", buildMusterScreen);
    ASSERT_TRUE(result.has_value());
    ASSERT_EQ(result->rows.size(), 1u);
    EXPECT_EQ(paths[result->rows[0].document], "e.c");
    EXPECT_EQ(result->found, 1u);
}

}  // namespace
}  // namespace prask

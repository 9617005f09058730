// Definitions and uses as each language of the source list writes them: the
// rating of the statement at the first line that holds the name, whether that
// line is a definition site of the analysis, and the kind the analysis gives.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "impact/analyze_symbol.h"
#include "impact/definitions/definition_rating.h"
#include "impact/definitions/definition_statement.h"
#include "impact/lexer/lexer.h"
#include "impact/languages/language_profile.h"
#include "impact/units/rating_context.h"

namespace prask {
namespace {

// Checks symbol analysis against a table of short source texts, one row of expectations for each
// text and name. Every row runs along two routes. The first classifies the text's bytes, cuts out
// the statement at the line where the name first appears, finds that line's context and rates the
// statement. The second hands the untouched text to the whole analysis and looks at the sites and
// the kind it reports. Both routes are judged at the same line, so the search for that line comes
// first, and the classes must be filled before the statement or the context is asked for.
struct Form {
    // Selects the language profile and goes to the analysis as the body's path; the test itself
    // opens no file of this name. It can decide the result: the text "# define ..." is expected to
    // rate 3 for TASK_RUNNING in a.h, but 0 for foo in a.py, where the same mark starts a comment.
    // Pick the path for the language a row is meant to exercise.
    std::string_view path;
    // The complete content of the imagined file, not an excerpt around the name, so enclosing
    // braces, earlier lines and later lines count as context. The rows point at string literals,
    // which live as long as the program, so a view is enough here. A row built from a temporary
    // string would leave this view dangling.
    std::string_view text;
    // Must occur in the text, and its first occurrence as a plain run of characters picks the line
    // under test. It need not be a whole word: the Ruby row for clean finds it inside "clean?" and
    // expects 0, because the method there is called "clean?". To test a later line, shape the text
    // so that no earlier line contains these characters.
    std::string_view name;
    // The table writes this as a bare number from 0 to 3, where 0 stands for a use and larger
    // numbers for stronger signs of a definition. In Python, "foo = 1" expects 1, "foo: int = 1"
    // expects 2 and "def foo(a, b):" expects 3. In Java, a method without a body expects 2 and one
    // with a body expects 3.
    DefinitionRating rating;
    // Kept apart from the rating because the two can differ: "name: value" in a.yml expects a
    // rating of 1 and still no site. False speaks only of the line under test. In the row for
    // rename, that line holds the parameter fs$rename, and the function of that name is declared
    // one line further down.
    bool site;
    // Describes the report as a whole rather than the line under test. The row for rename
    // therefore expects Function together with a rating of 0 and no site at its first line.
    // Unknown doesn't mean that nothing was defined either: the Rust impl rows and the Elixir
    // defmodule row expect a site whose kind stays Unknown.
    SymbolKind kind;
};

using enum SymbolKind;

// Rows are aggregates filled in field order, and the array takes its size from them, so a new row
// is picked up by the loop with no count to update. Many rows come in pairs that share a text and
// differ in the name, which pins down both sides of a rule: in "typedef __kernel_loff_t loff_t;"
// the name loff_t expects 3 and Type, while __kernel_loff_t expects 0 and Unknown. When a rule
// changes, look for the neighbouring row that must not change with it.
const Form kForms[] = {
    // The rating's own cases, in a file of no one language.
    {"x.rs", "fn foo(x) {", "foo", 3, true, Function},
    {"x.py", "def foo(a, b):", "foo", 3, true, Function},
    {"x.js", "const foo = 1", "foo", 3, true, Value},
    {"x.py", "foo = 1", "foo", 1, true, Value},
    {"x.py", "foo: int = 1", "foo", 2, true, Value},
    {"x.py", "foo: int", "foo", 1, true, Unknown},
    {"x.py", "x = foo(1)", "foo", 0, false, Unknown},
    {"x.py", "foo(1, 2)", "foo", 0, false, Unknown},
    {"x.py", "return foo", "foo", 0, false, Unknown},
    {"x.py", "obj.foo = 1", "foo", 0, false, Unknown},
    {"x.ex", "(defn foo [x]", "foo", 2, true, Function},
    {"x.js", "// fn foo()", "foo", 0, false, Unknown},
    {"x.sql", ": foo dup * ;", "foo", 3, true, Unknown},

    // A definition and a use in each language.
    {"lib.rs", "pub fn parse_line(s: &str) -> Result<Line, Error> {\n    todo!()\n}\n", "parse_line", 3, true,
     Function},
    {"lib.rs", "pub struct Parser {\n    pos: usize,\n}\n", "Parser", 3, true, Type},
    {"lib.rs", "let line = parse_line(text)?;\n", "parse_line", 0, false, Unknown},
    // A foreign function's declaration, its body in C, is its only definition here.
    {"lib.rs", "extern \"C\" {\n    pub fn bcopy(src: *const u8, n: usize);\n}\n", "bcopy", 2, true, Function},
    {"a.go", "func ParseLine(s string) (Line, error) {\n\treturn Line{}, nil\n}\n", "ParseLine", 3, true, Function},
    {"a.go", "func (p *Parser) ParseLine(s string) error {\n\treturn nil\n}\n", "ParseLine", 3, true, Function},
    {"a.go", "type Parser struct {\n\tpos int\n}\n", "Parser", 3, true, Type},
    {"a.go", "var count int = 1\n", "count", 3, true, Value},
    // A one-line type body's members are its fields, as on lines of their own.
    {"a.go", "type T struct { Limit int }\n", "Limit", 1, true, Value},
    {"a.c", "struct cfg { int limit; };\n", "limit", 2, true, Value},
    {"a.c", "struct limit { int n; };\n", "limit", 3, true, Type},
    {"a.c", "int f(void) { struct cfg c = { .limit = 1 }; return c.limit; }\n", "limit", 0, false, Unknown},
    {"a.go", "line, err := ParseLine(text)\n", "ParseLine", 0, false, Unknown},
    // An indented call above a blank line and a block heads nothing: only a head at the line's start passes blanks.
    {"a.go", "\tcheck(s, g)\n\n\t{\n\t\tx := 1\n\t}\n", "check", 0, false, Unknown},
    {"a.py", "def parse_line(s):\n    return s\n", "parse_line", 3, true, Function},
    {"a.py", "class Parser(Base):\n    pass\n", "Parser", 3, true, Type},
    {"a.py", "line = parse_line(text)\n", "parse_line", 0, false, Unknown},
    {"a.rb", "def parse_line(s)\n  s\nend\n", "parse_line", 3, true, Function},
    {"a.rb", "line = parse_line(text)\n", "parse_line", 0, false, Unknown},
    {"a.ex", "defmodule Parser do\nend\n", "Parser", 1, true, Unknown},
    {"a.ex", "line = Parser.parse_line(text)\n", "Parser", 0, false, Unknown},
    {"a.js", "function parseLine(s) {\n  return s;\n}\n", "parseLine", 3, true, Function},
    {"a.js", "const parseLine = (s) => {\n  return s;\n};\n", "parseLine", 3, true, Function},
    {"a.js", "function parseLine(s)\n{\n  return s;\n}\n", "parseLine", 3, true, Function},
    {"a.js", "parseLine(text);\n", "parseLine", 0, false, Unknown},
    {"a.ts", "export function parseLine(s: string): Line {\n  return s;\n}\n", "parseLine", 3, true, Function},
    {"a.ts", "interface Line {\n  text: string;\n}\n", "Line", 3, true, Type},
    {"a.php", "function parse_line($s) {\n  return $s;\n}\n", "parse_line", 3, true, Function},
    {"a.php", "$line = $this->parse_line($text);\n", "parse_line", 0, false, Unknown},
    {"a.kt", "fun parseLine(s: String): Line {\n    return Line(s)\n}\n", "parseLine", 3, true, Function},
    {"a.kt", "data class Line(val text: String) {\n}\n", "Line", 3, true, Type},
    {"a.kt", "val line = parseLine(text)\n", "parseLine", 0, false, Unknown},
    // Kotlin's functions on a receiver, with an expression for a body, or with none (a JNI function).
    {"a.kt", "internal fun Project.applyPublishing(ext: Ext) {\n  ext.run()\n}\n", "applyPublishing", 3, true,
     Function},
    {"a.kt", "fun <T> T.convertToString(): String where T : Enum<T> {\n  return name\n}\n", "convertToString", 3,
     true, Function},
    {"a.kt", "private inline fun Map<K, V>?.orNone() = this ?: emptyMap()\n", "orNone", 3, true, Function},
    {"a.kt", "fun area(w: Int, h: Int) = w * h\n", "area", 3, true, Function},
    {"a.kt", "private external fun defineProperty(name: String, value: Int)\n", "defineProperty", 3, true, Function},
    // The receiver's type and the parameters' names are no definitions.
    {"a.kt", "fun Project.applyPublishing(ext: Ext) {\n}\n", "Project", 0, false, Unknown},
    {"a.kt", "fun area(w: Int, h: Int) = w * h\n", "w", 0, false, Unknown},
    {"a.kt", "val total = items.sumOf { it.area(1, 2) }\n", "area", 0, false, Unknown},
    // A primary constructor's `val` and `var` parameters are properties; a call with a trailing
    // lambda, a base's constructor on a class head's continued line and a `when` branch's
    // condition define nothing.
    {"a.kt", "class Holder(val store: Store, private var count: Int) {\n}\n", "count", 2, true, Value},
    {"a.kt", "class Holder(store: Store) {\n}\n", "store", 0, false, Unknown},
    // A type's head with no body, an object, and a function after its annotation.
    {"a.kt", "class AnnotatedClass\n", "AnnotatedClass", 3, true, Type},
    {"a.kt", "internal annotation class LowPriority\n", "LowPriority", 3, true, Type},
    {"a.kt", "data class Run(val value: Int, val initialized: Boolean)\n", "Run", 3, true, Type},
    {"a.kt", "private object EmptyMap : Map<Any?, Nothing>, Serializable {\n}\n", "EmptyMap", 3, true, Type},
    {"a.kt", "@Test fun emptySet() = check(emptySet<Any>())\n", "emptySet", 3, true, Function},
    {"a.kt", "@Suppress(\"UNCHECKED_CAST\") internal fun <T> cast(x: Any): T = x as T\n", "cast", 3, true,
     Function},
    {"a.kt", "  fun install(): Unit =\n    synchronized(this) {\n      run()\n    }\n", "synchronized", 0, false,
     Unknown},
    {"a.kt", "class A(d: Data) :\n  JavaScriptObject(d), TypedArray {\n}\n", "JavaScriptObject", 0, false, Unknown},
    {"a.kt", "fun f(o: Any) = when {\n    isArrayish(o) -> \"[...]\"\n    else -> \"\"\n}\n", "isArrayish", 0, false,
     Unknown},
    {"a.swift", "func parseLine(_ s: String) -> Line {\n    return Line(s)\n}\n", "parseLine", 3, true, Function},
    {"a.swift", "struct Line {\n    let text: String\n}\n", "Line", 3, true, Type},
    {"a.swift", "let line = parseLine(text)\n", "parseLine", 0, false, Unknown},
    // A generic method with a body defines, in a generic class too.
    {"a.swift", "public final class F<Type: Arg>: Base {\n  internal func withOptions<T>(_ body: T) -> T {\n    return 1\n  }\n}\n",
     "withOptions", 3, true, Function},
    // A call with a trailing closure defines nothing, in Swift and in Kotlin.
    {"a.swift", "  var isRequired: Bool {\n    withOptions { $0.contains(.required) }\n  }\n", "withOptions", 0, false,
     Unknown},
    {"a.swift", "queue.sync {\n  flush(all: true) {\n  }\n}\n", "flush", 0, false, Unknown},
    {"a.kt", "  OnCreate {\n    start()\n  }\n", "OnCreate", 0, false, Unknown},
    {"a.zig", "pub fn parseLine(s: []const u8) !Line {\n    return .{};\n}\n", "parseLine", 3, true, Function},
    {"a.zig", "const Line = struct {\n    text: []const u8,\n};\n", "Line", 3, true, Type},
    {"a.zig", "const line = try parseLine(text);\n", "parseLine", 0, false, Unknown},
    {"A.java", "public static Line parseLine(String s) {\n    return null;\n}\n", "parseLine", 3, true, Function},
    {"A.java", "public Line parseLine(String s) throws IOException\n{\n    return null;\n}\n", "parseLine", 3, true,
     Function},
    {"A.java", "public class Parser {\n}\n", "Parser", 3, true, Type},
    {"A.java", "Line line = parseLine(text);\n", "parseLine", 0, false, Unknown},
    // A class's bases on the line below its head are no definitions of theirs.
    {"A.java", "public class F implements\n        Factory {\n}\n", "Factory", 0, false, Unknown},
    {"a.c", "static int parse_line(const char *s)\n{\n\treturn 0;\n}\n", "parse_line", 3, true, Function},
    {"a.c", "int parse_line(const char *s,\n               size_t n)\n{\n\treturn 0;\n}\n", "parse_line", 3, true,
     Function},
    {"a.c", "int parse_line(const char *s) {\n\treturn 0;\n}\n", "parse_line", 3, true, Function},
    {"a.c", "static struct sk_buff *alloc_skb(unsigned int size, gfp_t gfp)\n{\n\treturn 0;\n}\n", "alloc_skb", 3,
     true, Function},
    {"a.c", "static struct sk_buff *alloc_skb(void)\n{\n\treturn 0;\n}\n", "sk_buff", 0, false, Unknown},
    {"a.h", "struct sk_buff {\n\tint len;\n};\n", "sk_buff", 3, true, Type},
    {"a.c", "\tstruct sk_buff *skb = info->out_skb;\n", "sk_buff", 0, false, Unknown},
    {"a.c", "\tstruct list_head list;\n", "list_head", 0, false, Unknown},
    {"a.c", "\t\t(struct sk_buff *)skb);\n", "sk_buff", 0, false, Unknown},
    {"a.c", "\t\t\t  struct sk_buff *skb) {\n", "sk_buff", 0, false, Unknown},
    {"a.c", "\tn = parse_line(text);\n", "parse_line", 0, false, Unknown},
    {"a.c", "\tif (parse_line(text) < 0)\n\t\treturn;\n", "parse_line", 0, false, Unknown},
    {"a.c", "\tmutex_lock(&lock); /* Protect res->backup */\n", "mutex_lock", 0, false, Unknown},
    {"a.c", "\tmsleep(50); /* T5: 50ms */\n", "msleep", 0, false, Unknown},
    {"a.c", "\tmemcpy(skb_put(skb, n * 2), skb->len);\n", "skb_put", 0, false, Unknown},
    {"a.c", "\tskb_put(skb, w_count * 2), skb->len);\n", "skb_put", 0, false, Unknown},
    {"a.c", "\tmutex_lock(&sp->mutex); do {\n", "mutex_lock", 0, false, Unknown},
    {"a.c", "\treturn is_set(x) ? 'a' : b;\n", "is_set", 0, false, Unknown},
    {"a.c", "int f(void)\n{\nkfree:\n\tgoto kfree;\n}\n", "kfree", 0, false, Unknown},
    {"a.cpp", "Result<Line> Parser::parseLine(std::string_view s) {\n    return {};\n}\n", "parseLine", 3, true,
     Function},
    {"a.cpp", "std::vector<int> parseLine(int a) {\n    return {};\n}\n", "parseLine", 3, true, Function},
    {"a.cpp", "Line parseLine(int a) const noexcept\n{\n    return {};\n}\n", "parseLine", 3, true, Function},
    {"a.cpp", "class Parser : public Base {\n};\n", "Parser", 3, true, Type},
    {"a.cpp", "class Parser : public Base\n{\n};\n", "Parser", 3, true, Type},
    {"a.c", "struct sk_buff\n{\n\tint len;\n};\n", "sk_buff", 3, true, Type},
    {"a.cpp", "SymbolKind kind() const {\n    return k;\n}\n", "SymbolKind", 0, false, Unknown},
    {"a.cpp", "void Parser::reset(int a) {\n}\n", "Parser", 0, false, Unknown},
    {"a.cpp", "Line line = parser.parseLine(s);\n", "Line", 0, false, Unknown},
    {"a.cpp", "    std::atomic<uint64_t> cap{kBuiltinOutputCap};\n", "std", 0, false, Unknown},
    {"a.cpp", "auto line = parser.parseLine(s);\n", "parseLine", 0, false, Unknown},
    {"a.cpp", "return ::parseLine(s);\n", "parseLine", 0, false, Unknown},
    {"a.sh", "parse_line() {\n  echo \"$1\"\n}\n", "parse_line", 3, true, Function},
    {"a.sh", "function parse_line {\n  echo \"$1\"\n}\n", "parse_line", 3, true, Function},
    {"a.sh", "parse_line \"$1\"\n", "parse_line", 0, false, Unknown},

    // C and C++ preprocessor lines: #define defines, every other directive uses.
    {"a.h", "#define GFP_KERNEL (__GFP_RECLAIM | __GFP_IO)\n", "GFP_KERNEL", 3, true, Value},
    {"a.h", "# define TASK_RUNNING\t0x0000\n", "TASK_RUNNING", 3, true, Value},
    {"a.h", "#define LIST_OF struct list_head\n", "LIST_OF", 3, true, Value},
    {"a.h", "#define container_of(ptr, type, member) ({ \\\n\tvoid *__mptr = (void *)(ptr); \\\n\t((type *)__mptr); })\n",
     "container_of", 3, true, Function},
    {"a.h", "#define EXPORT_ALL(name) \\\n\tEXPORT_SYMBOL(mach_##name); \\\n\tfoo(name)\n", "EXPORT_SYMBOL", 0, false,
     Unknown},
    {"a.c", "#ifdef GFP_KERNEL\n#endif\n", "GFP_KERNEL", 0, false, Unknown},
    {"a.c", "#undef GFP_KERNEL\n", "GFP_KERNEL", 0, false, Unknown},
    {"a.h", "#define GFP_NOFS GFP_KERNEL\n", "GFP_KERNEL", 0, false, Unknown},
    {"a.c", "#include <linux/gfp_types.h>\n", "gfp_types", 0, false, Unknown},
    {"a.c", "#error don't use GFP_KERNEL here\nint x;\n", "GFP_KERNEL", 0, false, Unknown},
    {"a.py", "# define foo\n", "foo", 0, false, Unknown},
    // JavaScript's private members are code.
    {"a.js", "class A {\n  #trackEdge (edge) {\n    return edge;\n  }\n}\n", "trackEdge", 3, true, Function},

    // Typedefs and aliases define the name they declare, not the type they alias.
    {"a.h", "typedef __kernel_loff_t loff_t;\n", "loff_t", 3, true, Type},
    {"a.h", "typedef __kernel_loff_t loff_t;\n", "__kernel_loff_t", 0, false, Unknown},
    {"a.h", "typedef unsigned int u32, *pu32;\n", "pu32", 3, true, Type},
    {"a.h", "typedef void (*sighandler_t)(int sig);\n", "sighandler_t", 3, true, Type},
    {"a.h", "typedef int irq_handler(int irq, void *data);\n", "irq_handler", 3, true, Type},
    {"a.h", "typedef struct {\n\tint counter;\n} atomic_t;\n", "atomic_t", 3, true, Type},
    {"a.h", "typedef struct spinlock {\n\tint x;\n} __attribute__((aligned(4))) spinlock_t;\n", "spinlock_t", 3,
     true, Type},
    {"a.h", "typedef struct raw_lock {\n\tint x;\n} raw_lock_t;\n", "raw_lock", 3, true, Type},
    {"a.h", "typedef struct export\n{\n\tint x;\n} export_t;\n", "export", 3, true, Type},
    {"a.cpp", "using Bytes = std::vector<uint8_t>;\n", "Bytes", 3, true, Type},
    {"a.h", "typedef struct {\n\tint a;\n} PAGE, *PTR_PAGE,\n  PortPage_t, *pPortPage_t;\n", "pPortPage_t", 3, true, Type},
    {"a.h", "typedef struct _LIST {\n\tint a;\n} LIST,\n\t*PTR_LIST,\n\tList_t;\n", "PTR_LIST", 3, true, Type},
    {"a.c", "static inline struct priv\n*chip_to_priv(struct chip *chip)\n{\n\treturn 0;\n}\n", "chip_to_priv", 3, true,
     Function},
    {"a.c", "/*\n * chip_to_priv() is here\n */\n", "chip_to_priv", 0, false, Unknown},
    {"a.h", "typedef int (debug_proc_t) (int id,\n\t\t\t int level);\n", "debug_proc_t", 3, true, Type},
    {"a.h", "typedef struct exeq_elem *\n\t(*exe_q_get)(struct obj *o,\n\t\t    int cid);\n", "exe_q_get", 3, true, Type},
    {"a.h", "typedef struct kobject *kobj_probe_t(dev_t, int *, void *);\n", "kobj_probe_t", 3, true, Type},
    {"a.h", "typedef int (*handler_t)(int first,\n\t\t\t  int second);\n", "second", 0, false, Unknown},

    // Enumerators.
    {"a.h", "enum state {\n\tTASK_IDLE,\n\tTASK_DEAD = 4,\n\tTASK_LAST\n};\n", "TASK_IDLE", 3, true, Value},
    {"a.h", "enum state {\n\tTASK_IDLE,\n\tTASK_DEAD = 4,\n\tTASK_LAST\n};\n", "TASK_DEAD", 3, true, Value},
    {"a.h", "enum state {\n\tTASK_IDLE,\n\tTASK_DEAD = 4,\n\tTASK_LAST\n};\n", "TASK_LAST", 3, true, Value},
    {"a.h", "typedef enum { RED, GREEN = 2, BLUE } color_t;\n", "GREEN", 3, true, Value},
    {"a.h", "enum mode {\n\tMODE_A = MODE_BASE | 1,\n};\n", "MODE_BASE", 0, false, Unknown},
    {"a.rs", "#[repr(u8)]\npub(crate) enum Kind {\n    Shutdown = 1,\n    AtCapacity = 2,\n}\n", "AtCapacity", 3, true,
     Value},
    {"a.c", "static enum mode pick(int x) {\n\tMODE_A = 1;\n}\n", "MODE_A", 0, false, Unknown},
    {"a.c", "void subscribe(enum kind k)\n{\n\tspin_lock(&lock);\n}\n", "spin_lock", 0, false, Unknown},
    // C writes an array's brackets after the name.
    {"a.c", "static const u8 enc_key[] __initconst = {\n};\n", "enc_key", 3, true, Value},

    // Declarations use their type.
    {"a.h", "struct inode {\n\tloff_t i_size;\n};\n", "loff_t", 0, false, Unknown},
    {"a.c", "extern spinlock_t dma_spin_lock;\n", "spinlock_t", 0, false, Unknown},
    {"a.c", "static u32 d_magic;\n", "u32", 0, false, Unknown},
    {"a.h", "struct regs {\n\tvolatile u_char PGCR;\n};\n", "u_char", 0, false, Unknown},
    {"a.h", "struct regs {\n\tvolatile u_char PGCR;\n};\n", "PGCR", 2, true, Value},
    {"a.c", "static int quiet ATTRIBUTE_UNUSED;\n", "quiet", 2, true, Value},
    {"a.h", "struct s {\n\tctf_list_t cd_list; /* Linked list */\n};\n", "ctf_list_t", 0, false, Unknown},
    {"A.java", "class A {\n    private String type;\n}\n", "String", 0, false, Unknown},
    {"A.java", "class A {\n    private static final String[] NAMES = {\n    };\n}\n", "String", 0, false, Unknown},
    // Java has no attribute macros: an upper-case name after a type is its declarator.
    {"A.java", "class A {\n    private static final MemberName ACCESSOR;\n}\n", "MemberName", 0, false, Unknown},
    {"A.java", "class A {\n    private static final MemberName ACCESSOR;\n}\n", "ACCESSOR", 2, true, Value},
    {"A.java", "class A {\n    protected Element[] elementsAt(Doc d, int o) {\n    }\n}\n", "Element", 0, false,
     Unknown},
    {"A.java", "class A {\n    protected Element[] elementsAt(Doc d, int o) {\n    }\n}\n", "elementsAt", 3, true,
     Function},
    {"a.cpp", "static Registry registry{kDefaults};\n", "Registry", 0, false, Unknown},
    {"a.cpp", "class Registry final {\n};\n", "Registry", 3, true, Type},
    {"a.cpp", "Box<int> boxed{1};\n", "Box", 0, false, Unknown},
    // A function word counts where a word starts.
    {"a.c", "int undef = 0;\n", "undef", 3, true, Value},
    {"a.c", "int mode_fn = 1;\n", "mode_fn", 3, true, Value},

    // A type's head defines its own name, not what it extends.
    {"A.java", "public class Big5 extends Charset implements Named\n{\n}\n", "Named", 0, false, Unknown},
    {"A.java", "public class Big5 extends Charset implements Named\n{\n}\n", "Charset", 0, false, Unknown},
    {"a.cpp", "class Derived : public Base\n{\n};\n", "Base", 0, false, Unknown},
    {"a.ts", "class Panel extends Widget {\n}\n", "Widget", 0, false, Unknown},

    // Inside a function's body only declarations define.
    {"a.c", "int f(int s)\n{\n\tswitch (s) {\n\tcase TASK_RUNNING:\n\t\tbreak;\n\t}\n}\n", "TASK_RUNNING", 0, false,
     Unknown},
    {"a.c", "int f(void)\n{\n\treturn PAGE_SIZE == SZ_4K;\n}\n", "PAGE_SIZE", 0, false, Unknown},
    {"a.c", "int f(void)\n{\n\tnr_cpu_ids = nr;\n}\n", "nr_cpu_ids", 0, false, Unknown},
    {"a.c", "int f(void)\n{\n\tcount += 2;\n}\n", "count", 0, false, Unknown},
    {"a.c", "int f(void)\n{\n\tgfp = atomic ?\n\t\tGFP_KERNEL : GFP_ATOMIC;\n}\n", "GFP_KERNEL", 0, false, Unknown},
    {"a.c", "int f(void)\n{\n\tpr_info(\"%d\",\n\t\t(int)(PAGE_SIZE / 1024));\n}\n", "PAGE_SIZE", 0, false, Unknown},
    {"a.c", "int f(void)\n{\n\tcontainer_of(p, struct t, k)->hit = x;\n}\n", "container_of", 0, false, Unknown},
    {"a.c", "int f(void)\n{\n\tlist_for_each_entry(dev, &bus->devices, bus_list) {\n\t}\n}\n", "list_for_each_entry",
     0, false, Unknown},
    {"a.c", "int f(void)\n{\n\twhile (more(x)) {\n\t}\n}\n", "more", 0, false, Unknown},
    {"a.go", "func f() {\n\tif ok(x) {\n\t}\n}\n", "ok", 0, false, Unknown},
    {"a.c", "int f(void)\n{\n\tint total = 0;\n}\n", "total", 3, true, Value},
    {"a.js", "function outer() {\n  const handler = () => {\n  };\n}\n", "handler", 3, true, Function},
    {"a.js", "function outer() {\n  return {\n    lookup(key) {\n    },\n  };\n}\n", "lookup", 3, true, Function},
    // Languages that define by assignment keep their ratings.
    {"a.py", "def f():\n    total = 1\n", "total", 1, true, Value},
    {"a.py", "for entry in walk_entries(head,\n                          member):\n    pass\n", "walk_entries", 0, false,
     Unknown},
    {"a.go", "func f() {\n\ttotal := g()\n}\n", "total", 2, true, Value},
    {"a.rs", "impl Display for Parser {\n}\n", "Parser", 3, true, Unknown},
    {"a.rs", "impl Display for Parser {\n}\n", "Display", 0, false, Unknown},
    {"a.rs", "impl<T: Clone> Drop for Pool<T> {\n}\n", "Drop", 0, false, Unknown},
    {"a.rb", "items.each do |entry|\n  puts entry\nend\n", "entry", 0, false, Unknown},
    {"a.yml", "name: value\n", "name", 1, false, Unknown},

    // Python: a quote inside a triple-quoted string flips nothing after it.
    {"a.py", "X = 1\n'''Python's containers.\n'''\ndef alpha():\n    pass\n", "alpha", 3, true, Function},
    {"a.py", "def f():\n    r\"\"\"it's \"quoted\".\"\"\"\n\ndef alpha(x):\n    pass\n", "alpha", 3, true, Function},
    {"a.py", "class A:\n    def f(self):\n        n = ((p + S - 1) // S) * S\n\n    def alpha(self):\n        pass\n",
     "alpha", 3, true, Function},
    // Rust: an attribute's string continued by '\\' ends no comment early.
    {"a.rs", "#[must_use = \"this returns \\\n  a new value\"]\npub fn alpha() -> u8 {\n    0\n}\n", "alpha", 3,
     true, Function},

    // Type arguments hold commas that taint nothing; a comparison's do.
    {"A.java", "public static <K,V> NavigableMap<K,V> checkedNavigableMap(NavigableMap<K,V> m) {\n}\n",
     "checkedNavigableMap", 3, true, Function},
    {"A.java", "class A {\n    Node<K,V> newNode(int hash) {\n    }\n}\n", "newNode", 3, true, Function},
    {"A.java", "private Map<String, Object> f(Locale l) {\n}\n", "f", 3, true, Function},
    {"a.cpp", "std::pair<int, int> span_of(int a) {\n}\n", "span_of", 3, true, Function},
    {"a.cc", "template<int size, bool big_endian>\nvoid\nOutput_data_got<size, big_endian>::add_local(int x)\n{\n}\n",
     "add_local", 3, true, Function},
    {"a.cc", "typedef Bar<size, big_endian> Baz;\n", "size", 0, false, Unknown},
    {"a.cc", "typedef Bar<size, big_endian> Baz;\n", "big_endian", 0, false, Unknown},
    {"a.c", "x = a < b, c > limit(1) {\n", "limit", 0, false, Unknown},
    {"A.java", "f(\n    (PrivilegedAction<String>) () -> {\n    });\n", "String", 0, false, Unknown},

    // Heads and signatures continued on later lines.
    {"A.java",
     "public class ArrayList<E> extends AbstractList<E>\n        implements List<E>, RandomAccess, Cloneable\n{\n}\n",
     "ArrayList", 3, true, Type},
    {"A.java", "public interface ChronoLocalDate\n        extends Temporal, Comparable<ChronoLocalDate> {\n}\n",
     "ChronoLocalDate", 3, true, Type},
    {"A.java", "public final class String\n    implements java.io.Serializable, Comparable<String>,\n"
               "               CharSequence {\n}\n", "String", 3, true, Type},
    {"A.java", "class A {\n    private int doImport(KeyStore ks, String alias)\n            throws Exception {\n    }\n}\n",
     "doImport", 3, true, Function},
    {"a.rs", "fn merge<T>(a: T, b: T) -> T\nwhere\n    T: Clone,\n{\n    a\n}\n", "merge", 3, true, Function},
    {"a.cpp", "int Parser::count(int a) const\n    noexcept\n{\n}\n", "count", 3, true, Function},
    // A C++ template's head above its signature: the signature defines, the head's parameters do not.
    {"a.cpp", "template<typename T>\nT max(T a, T b) {\n}\n", "max", 3, true, Function},
    {"a.cpp", "template<typename T>\nT max(T a, T b) {\n}\n", "T", 0, false, Unknown},
    {"a.cpp", "template<int size, bool big_endian>\nvoid\nGot<size, big_endian>::add_local(unsigned int sym,\n"
              "    int type)\n{\n}\n", "add_local", 3, true, Function},
    {"a.cpp", "template<int size, bool big_endian>\nvoid\nGot<size, big_endian>::add_local(int sym)\n{\n}\n",
     "big_endian", 0, false, Unknown},
    {"a.cpp", "template <class K,\n          class Cmp = std::less<K>>\nbool less_than(K a, K b)\n{\n}\n", "Cmp", 0,
     false, Unknown},
    {"a.cpp", "template <class K,\n          class V>\nV Map<K, V>::get(K k)\n{\n}\n", "get", 3, true, Function},
    // A call's line and the next statement stay apart.
    {"a.c", "int f(void)\n{\n\tfoo(x)\n\tbar(y);\n}\n", "foo", 0, false, Unknown},

    // JavaScript's functions assigned to members, exported, named in an expression.
    {"a.js", "Foo.prototype.bar = function (x) {\n  return x;\n};\n", "bar", 3, true, Function},
    {"a.js", "Buffer.allocUnsafeSlow = function (size) {\n};\n", "allocUnsafeSlow", 3, true, Function},
    {"a.js", "module.exports.defaults = { retries: 3 };\n", "defaults", 3, true, Value},
    {"a.js", "exports.limit = 4;\n", "limit", 3, true, Value},
    {"a.js", "module.exports.parseMIMEType = parseMIMEType\n", "parseMIMEType", 0, false, Unknown},
    {"a.js", "module.exports = function inflate (arg) {\n};\n", "inflate", 3, true, Function},
    {"a.js", "function outer() {\n  return function parseBinaryOp () {\n  };\n}\n", "parseBinaryOp", 3, true,
     Function},
    {"a.js", "langs.map(function getLanguage(priority) {\n});\n", "getLanguage", 3, true, Function},
    {"a.js", "const padZero = (n) => n < 10 ? '0' + n : n;\n", "padZero", 3, true, Function},
    {"a.js", "const table = {\n  pick: (x) => x,\n};\n", "pick", 2, true, Function},
    {"a.js", "Foo.prototype.size = 4;\n", "size", 0, false, Unknown},
    // A variable declared without a value, not a loop's binding.
    {"a.js", "let config\n", "config", 3, true, Value},
    {"a.js", "var seen;\n", "seen", 3, true, Value},
    {"a.js", "for (let item of list) {}\n", "item", 0, false, Unknown},
    {"a.js", "exports.Tracker = require('./tracker.js')\n", "Tracker", 0, false, Unknown},
    {"a.js", "module.exports = class CIMap extends Map {\n}\n", "CIMap", 3, true, Type},
    {"a.js", "SessionCache = class WeakSessionCache {\n}\n", "WeakSessionCache", 3, true, Type},
    {"a.js", "  : (function (fs$rename) {\n    function rename (from) {\n    }\n  })(fs.rename)\n", "rename", 0,
     false, Function},
    {"a.js", "class A {\n  #run (edge) {\n  }\n}\n", "run", 3, true, Function},

    // Go's types without braces and grouped blocks; Rust's tuple and unit structs and aliases.
    {"a.go", "type actionQueue []*Action\n", "actionQueue", 3, true, Type},
    {"a.go", "type ProgAlloc func() *Prog\n", "ProgAlloc", 3, true, Type},
    {"a.go", "type Fpstate1 C.struct__fpstate\n", "Fpstate1", 3, true, Type},
    {"a.go", "type Alias = Target\n", "Alias", 3, true, Type},
    {"a.go", "type (\n\trenamedBytes []byte\n\tother int\n)\n", "renamedBytes", 3, true, Type},
    {"a.go", "const (\n\tModeA Mode = iota\n\tModeB\n)\n", "ModeB", 3, true, Value},
    {"a.go", "func f() {\n\tg(a,\n\t\tModeB)\n}\n", "ModeB", 0, false, Unknown},
    {"a.rs", "pub struct UnixListener(Socket);\n", "UnixListener", 3, true, Type},
    {"a.rs", "struct PanicWriter;\n", "PanicWriter", 3, true, Type},
    {"a.rs", "pub type HMODULE = HINSTANCE;\n", "HMODULE", 3, true, Type},
    {"a.h", "struct sk_buff;\n", "sk_buff", 0, false, Unknown},

    // Java's methods without a body rate below a body.
    {"A.java", "class A {\n    private static native int openat0(int dfd, String p);\n}\n", "openat0", 2, true,
     Function},
    {"A.java", "abstract class A {\n    abstract void run(int n) throws IOException;\n}\n", "run", 2, true, Function},
    {"A.java", "interface A {\n    int size();\n}\n", "size", 2, true, Function},
    {"A.java", "class A {\n    void f() {\n        run(n);\n    }\n}\n", "run", 0, false, Unknown},
    // ... as a Go interface's method specs do.
    {"a.go", "type Storer interface {\n\tHasEncodedObject(h Hash) error\n}\n", "HasEncodedObject", 2, true, Function},
    {"a.go", "type Storer interface {\n\tReader\n\tEncodedObject(t Type, h Hash) (Object, error)\n}\n",
     "EncodedObject", 2, true, Function},
    {"a.go", "type Resource interface {\n\tClose()\n\tLen() int\n}\n", "Close", 2, true, Function},
    {"a.go", "type Resource interface {\n\tClose()\n\tLen() int\n}\n", "Len", 2, true, Function},
    {"a.go", "var items = []interface{}{\n\tClose(),\n}\n", "Close", 0, false, Unknown},

    // Fields and globals without a value; C arrays with an initializer; not extern, not locals.
    {"A.java", "class A {\n    transient Node<K,V>[] table;\n}\n", "table", 2, true, Value},
    {"a.h", "struct s {\n\tu32 d_magic;\n\tstruct list_head list;\n};\n", "d_magic", 2, true, Value},
    {"a.h", "struct s {\n\tu32 d_magic;\n\tstruct list_head list;\n};\n", "list", 2, true, Value},
    {"a.c", "static int count;\n", "count", 2, true, Value},
    {"a.c", "static u8 buffer[64] __aligned(8);\n", "buffer", 2, true, Value},
    {"a.c",
     "struct kmem_cache *kmalloc_caches[NR_KMALLOC_TYPES][KMALLOC_SHIFT_HIGH + 1] __ro_after_init =\n{ /* init */ };\n",
     "kmalloc_caches", 3, true, Value},
    {"a.c", "struct kmem_cache *\nkmalloc_caches[NR_TYPES][SHIFT_HIGH + 1] __ro_after_init =\n{ /* init */ };\n",
     "kmalloc_caches", 3, true, Value},
    {"a.h", "extern struct kmem_cache *\nkmalloc_caches[NR_TYPES][SHIFT_HIGH + 1];\n", "kmalloc_caches", 0, false, Unknown},
    {"a.c", "extern int count;\n", "count", 0, false, Unknown},
    {"a.c", "int f(void)\n{\n\tint count;\n}\n", "count", 0, false, Unknown},

    // Uses shaped like definitions.
    {"a.c", "static inline __printf(1, 2) void logit(const char *fmt, ...)\n{\n}\n", "__printf", 0, false, Unknown},
    {"a.c", "static inline __printf(1, 2) void logit(const char *fmt, ...)\n{\n}\n", "logit", 3, true, Function},
    {"a.c", "int f(int x) __acquires(lock)\n{\n}\n", "f", 3, true, Function},
    {"a.h", "typedef bool (*check_fn)(int64_t);\n", "int64_t", 0, false, Unknown},
    {"a.h", "typedef int cookie_close_function_t (void *__cookie);\n", "__cookie", 0, false, Unknown},
    {"a.h", "typedef LRESULT (CALLBACK *WNDPROC)(HWND, UINT);\n", "WNDPROC", 3, true, Type},
    {"a.c", "struct s {\n\tunsigned int have_uweek : 1;\n};\n", "have_uweek", 2, true, Value},
    {"a.py", "def f(a,\n      wraps=None):\n    pass\n", "wraps", 0, false, Unknown},
    {"a.rs", "fn f(x: Option<u8>) {\n    match x {\n        Some(v) => v,\n    }\n}\n", "Some", 0, false, Unknown},
    {"a.go", "func (a *Info) Config() *ABIConfig {\n\treturn nil\n}\n", "ABIConfig", 0, false, Unknown},
    {"A.java", "class A {\n    private static final Attribute<?>[] EMPTY = {};\n}\n", "Attribute", 0, false, Unknown},
    {"A.java", "class A {\n    private static final Attribute<?>[] EMPTY = {};\n}\n", "EMPTY", 3, true, Value},
    // A raw pointer's or a reference's type is in use; C's `*const p` declares p.
    {"a.rs", "const UNINIT: *mut c_void = 1 as *mut c_void;\n", "c_void", 0, false, Unknown},
    {"a.rs", "pub const HANDLE: *const Handle = 0 as *const Handle;\n", "Handle", 0, false, Unknown},
    {"a.rs", "const UNINIT: *mut c_void = 1 as *mut c_void;\n", "UNINIT", 2, true, Value},
    {"a.c", "static char *const name = \"x\";\n", "name", 3, true, Value},
    // A result type of a map, a generic type or a channel names no definition.
    {"a.go", "func F1(c int, d string) map[u2]AA { return nil }\n", "AA", 0, false, Unknown},
    {"a.go", "func (l list[T]) append(x T) list[T] {\n\treturn l\n}\n", "list", 0, false, Unknown},
    {"a.go", "func Watch() <-chan Event {\n\treturn nil\n}\n", "Event", 0, false, Unknown},
    {"a.go", "func (l list[T]) append(x T) list[T] {\n\treturn l\n}\n", "append", 3, true, Function},
    {"a.go", "var tables = []interface{}{\n\tCaseRange{0x0049, 0x0049, d{0, 0x131 - 0x49, 0}},\n}\n", "CaseRange", 0,
     false, Unknown},
    {"a.go", "var cases = []T{{\n\ttoks: []Token{\n\t\tEndElement{Name{\"space\", \"\"}},\n\t},\n}}\n", "EndElement", 0,
     false, Unknown},
    {"a.go", "func f() {\n\tvar at positioner = returnStmt\n}\n", "positioner", 0, false, Unknown},
    {"a.go", "func f() {\n\tvar at positioner = returnStmt\n}\n", "at", 3, true, Value},
    {"A.java", "class B extends A\n    implements AccelSurface {\n}\n", "AccelSurface", 0, false, Unknown},
    {"A.java", "public interface ChronoLocalDateTime<D extends ChronoLocalDate>\n"
               "        extends Temporal, Comparable<ChronoLocalDateTime<?>> {\n}\n", "ChronoLocalDateTime", 3, true, Type},

    // Ruby: methods with or without parameters, singleton methods, names
    // ending in '?', methods after a visibility word, classes, modules and
    // constants define; a call with a block and a hash key do not.
    {"a.rb", "def parse_line\n  1\nend\n", "parse_line", 3, true, Function},
    {"a.rb", "def self.build(n)\n  new(n)\nend\n", "build", 3, true, Function},
    {"a.rb", "def empty?\n  true\nend\n", "empty?", 3, true, Function},
    {"a.rb", "private def hidden(x)\n  x\nend\n", "hidden", 3, true, Function},
    {"a.rb", "class Recorder < Base\nend\n", "Recorder", 3, true, Type},
    {"a.rb", "class Recorder < Base\nend\n", "Base", 0, false, Unknown},
    {"a.rb", "class Audit::Recorder\nend\n", "Recorder", 3, true, Type},
    {"a.rb", "module Audit\nend\n", "Audit", 3, true, Type},
    {"a.rb", "LIMIT = 10\n", "LIMIT", 3, true, Value},
    {"a.rb", "def run\n  total = 1\nend\n", "total", 0, false, Unknown},
    {"a.rb", "total = 1\n", "total", 0, false, Unknown},
    {"a.rb", "object_address_group(obj) {\n}\n", "object_address_group", 0, false, Unknown},
    {"a.rb", "x = { on_tstring_beg: [1] }\n", "on_tstring_beg", 0, false, Unknown},
    // Shell: functions and assignments at file scope define; command lines
    // and a function's variables do not.
    {"a.sh", "target () { echo \"$1\"; }\n", "target", 3, true, Function},
    {"a.sh", "function other () {\n  :\n}\n", "other", 3, true, Function},
    {"a.sh", "target a\n", "target", 0, false, Unknown},
    {"a.sh", "complete -F _x_module x\n", "_x_module", 0, false, Unknown},
    {"a.sh", "test \"$x\" = true\n", "test", 0, false, Unknown},
    {"a.sh", "export LIMIT=10\n", "LIMIT", 3, true, Value},
    {"a.sh", "f() {\n  local cur=$1\n}\n", "cur", 0, false, Unknown},
    {"a.sh", "f() {\n  cur=$1\n}\n", "cur", 0, false, Unknown},
    // PHP: a type extending a '\'-qualified name.
    {"a.php", "class SecurityError extends \\Exception\n{\n}\n", "SecurityError", 3, true, Type},
    // TypeScript: type parameters before an alias and a signature.
    {"a.ts", "export type Pair<T> = [T, T];\n", "Pair", 3, true, Type},
    {"a.ts", "function bind<F extends (...a: any[]) => any>(fn: F): F {\n  return fn;\n}\n", "bind", 3, true,
     Function},
    {"a.ts", "export async function* gen<T>(s: T): AsyncGenerator<T> {\n  yield s;\n}\n", "gen", 3, true,
     Function},
    // TypeScript: an optional method declares as one that is not; an
    // optional value is a field no bare name reaches.
    {"a.ts", "export interface Options {\n  actionSanitizer?: <A extends Action>(action: A, id: number) => A\n}\n",
     "actionSanitizer", 2, true, Function},
    {"a.ts", "interface Options {\n  plain?: (state: S) => S\n}\n", "plain", 2, true, Function},
    {"a.ts", "interface Options {\n  onDone?(result: R): void\n}\n", "onDone", 3, true, Function},
    {"a.ts", "interface Options {\n  skip?: boolean\n}\n", "skip", 0, false, Unknown},
    {"a.ts", "const x = ready ?(a) : b\n", "ready", 0, false, Unknown},  // a conditional
    // An accessor's word before a computed key names nothing.
    {"a.js", "class A {\n  static get [Symbol.species]() {\n    return A\n  }\n}\n", "get", 0, false, Unknown},
    // Keys, predicates and items that define nothing: a Go composite
    // literal's key, a JavaScript destructuring's key, a TypeScript type
    // predicate, a Python tuple's item.
    {"a.go", "var sizes = map[string]int{\n\tSHA512: 64,\n}\n", "SHA512", 0, false, Unknown},
    {"a.js", "const {\n  safeRe: re,\n} = require('./re')\n", "safeRe", 0, false, Unknown},
    {"a.ts", "function isSub(value: any): value is Subscriber<any> {\n  return true\n}\n", "Subscriber", 0, false,
     Unknown},
    {"a.py", "BOMS = [\n    (codecs.BOM_UTF8, \"utf-8\"),\n]\n", "BOM_UTF8", 0, false, Unknown},
    // Heads as their plain forms: a blank line before the body, an attribute
    // macro with a string before the signature, an impl's lifetimes.
    {"a.h", "static inline unsigned int mt_height(const struct maple_tree *mt)\n\n{\n\treturn 0;\n}\n", "mt_height",
     3, true, Function},
    {"a.c", "TARGET_ATTRIBUTE(\"bmi2\") static size_t huf(void *dst)\n{\n}\n", "huf", 3, true, Function},
    {"lib.rs", "impl<'a> Meter<'a> {\n}\n", "Meter", 3, true, Unknown},
    // A member's head over lines, a blank line before its body (gold's
    // tilegx.cc), beside a call above a block, which heads nothing.
    {"tilegx.cc",
     "class R\n{\n  static inline void\n  pcrela(unsigned char* view,\n         unsigned int r_type)\n\n  {\n  }\n};\n",
     "pcrela", 3, true, Function},
    {"a.cc", "void f(void)\n{\n  pcrela(view, type)\n\n  {\n  }\n}\n", "pcrela", 0, false, Unknown},
    // Ruby: a closing '?' or '!' belongs to the method's name.
    {"a.rb", "def clean?\n  1\nend\n", "clean", 0, false, Unknown},
    {"a.rb", "def save!\n  1\nend\n", "save!", 3, true, Function},
};

// One test covers the whole table, so the kind of check matters. A failed EXPECT is recorded and
// the remaining checks and rows still run, which lets one run show every row that a change to the
// rating rules has moved. A failed ASSERT returns from the test function and thus also drops all
// rows after the current one; it's used where the following lines would have nothing valid to work
// on.
TEST(DefinitionForms, RatingSiteAndKindInEachLanguage) {
    // Rows are read by reference and never changed. The text copy, the classes, the scratch string
    // and the one-file inputs are all created inside the loop body, so nothing the test holds for
    // one row carries over into the next, and rows can be added or reordered freely.
    for (const Form& form : kForms) {
        // Adds the path and the text to any failure message raised until the end of this
        // iteration; without it a failure would show only two differing values from a loop over
        // hundreds of rows. The views are turned into strings first because the plus operator used
        // here joins strings, not string views.
        SCOPED_TRACE(std::string(form.path) + ": " + std::string(form.text));
        // An owning copy that the rest of the iteration shares. Offsets found in it index the
        // classes as well, and the list of bodies below only views it, so it must stay unchanged
        // and alive until the report has been checked. Changing its length after this point would
        // shift every offset computed from it.
        const std::string body(form.text);
        // Finds the first occurrence even inside a longer word. In the struct s row for list, the
        // hit is at offset 33, in list_head, and not at offset 43, where the member itself stands.
        // Both offsets lie on the same line, and only the line is used further on, so the row
        // still tests the declaration of list.
        const size_t at = body.find(form.name);
        // Catches a row whose name is misspelled or missing from its text. Without this stop, the
        // backward search below would start from the end of the text and pick its last line break,
        // and the row would be judged at a line that has nothing to do with the name.
        ASSERT_NE(at, std::string::npos);
        // Steps back from the name to the nearest line break and starts one past it; a name on the
        // first line has no break before it and gives 0. For newNode in the row "class A {"
        // followed by "    Node<K,V> newNode(int hash) {", the name is at offset 24 and the break
        // at offset 9, so the line starts at 10. The indentation stays part of the line, which
        // matters to rows such as the indented check call above a block.
        const size_t line_start = body.rfind('\n', at) == std::string::npos ? 0 : body.rfind('\n', at) + 1;
        // The same profile serves two steps: its lexer rule drives the classification, and the
        // whole profile goes to the search for the line's place. Taking both from one lookup keeps
        // the text from being split by one language's rules and placed by another's.
        const LanguageProfile& language = profileOf(form.path);
        // Holds one entry for each byte of the text, so an offset such as the line's start means
        // the same position in both. The size is set here, before the entries are filled, and has
        // to match the text exactly.
        std::vector<SpanClass> classes(body.size());
        // Has to run before the statement and the context are computed, since both read these
        // classes. They are what lets later steps tell code from comments and strings: "// fn
        // foo()" in x.js looks like a function head and expects 0, and the Python rows with quotes
        // inside a triple-quoted string expect the def after it to be seen as code again.
        classifySpans(body, classes, language.lexer_rule);
        // Declared ahead of the statement and outside the call, so it lives longer than the
        // statement does. The statement's text is still read when the rating is computed, so don't
        // move this into a narrower scope or reuse it for another statement before then.
        std::string scratch;
        // The rating works on this statement rather than on the raw line, because a definition may
        // spread over several lines. In a.c, "int parse_line(const char *s," ends in the middle of
        // its parameters, and the row expects 3, which fits a definition whose body opens two
        // lines below. The start passed in must be the beginning of a line, not the offset of the
        // name.
        const DefinitionStatement statement = definitionStatement(body, classes, line_start, scratch);
        // Built from the same text, classes and profile as the statement, so its answers refer to
        // the same offsets. It takes the whole text because a line's place depends on what
        // surrounds it: "ModeB" alone on a line is a constant inside a Go const block, but an
        // argument inside a call's parentheses.
        BodyPlaces places(body, classes, language);
        // Asks about the start of the line, the same offset the statement was taken from, so that
        // the rating combines a statement and a place that belong together. The answer comes
        // wrapped in a Result and may hold an error in place of a context.
        const Result<RatingContext> context = places.contextAt(line_start);
        // The context is dereferenced in the next check, which is only valid when a value is
        // present. This has to end the test instead of merely recording a failure, as there would
        // be nothing to rate with.
        ASSERT_TRUE(context.has_value());
        // Checks the rating on its own, apart from the full analysis, so a failure here points at
        // the statement, the context or the rating rules. The context is needed because similar
        // text can mean different things: "static int count;" at file scope expects 2, while "int
        // count;" in a function's body expects 0. A mismatch doesn't stop the row, and the site
        // and the kind are still compared.
        EXPECT_EQ(rateDefinition(statement.text, form.name, *context), form.rating);

        // Paired by position with the list of bodies: the entry at index 0 names the language and
        // the file of the body at index 0. Both lists hold exactly one entry, so a row is analysed
        // as if its text were the entire source tree, and no other row can add sites to the
        // report.
        const std::vector<std::string_view> paths{form.path};
        // Holds a view of the text copied above, not another copy, so the sites' line numbers and
        // the line counted below refer to the same characters.
        const std::vector<std::string_view> bodies{body};
        // Receives only the raw text, the path and the name, none of the classes, statement or
        // context worked out above, so it tests the complete route from text to report. Bodies
        // come first and paths second; the two lists have the same type, so swapping them would
        // still compile and would analyse the path as if it were source.
        const Result<ImpactReport> report = analyzeSymbol(bodies, paths, form.name);
        // The checks below reach into the report through its arrow operator, which needs a value
        // to be present. A failed analysis must end the test here, or it would be read as a report
        // without sites, and that is just what the rows for plain uses expect.
        ASSERT_TRUE(report.has_value());
        // Turns the line's offset into a line number that counts from 1, by counting the line
        // breaks before it. A name on the first line has none and gives 1. For add_local in the
        // a.cc row that starts with a template head and then a line holding only void, two breaks
        // come before the line, so the number is 3. The count is signed, and the cast brings it to
        // the unsigned type used for the comparison.
        const uint32_t line = 1 + static_cast<uint32_t>(std::count(body.begin(), body.begin() + line_start, '\n'));
        const bool site = !report->definition_sites.empty() && report->definition_sites.front().line == line;
        // Compares two booleans, so a failure says only that the line was wrongly taken or wrongly
        // passed over. Read it with the rating check above: if the rating matched and this fails,
        // the difference arises in how the full analysis treats the line, as with the a.yml row,
        // where a rating of 1 is expected not to become a site.
        EXPECT_EQ(site, form.site);
        // Also checked for rows that expect no site, where Unknown is the usual answer. This
        // catches an analysis that drops the site but still settles on a kind for a name that is
        // only used. The one row that expects a kind without a site at its line is rename, whose
        // kind comes from the function declared on the following line.
        EXPECT_EQ(report->kind, form.kind);
    }
}

}  // namespace
}  // namespace prask

// Which definition a name of the seed's body reaches: a language's
// predeclared names reach no namesake, a bare Go name stays in its package,
// includes name the tree's own headers, a member access the member of its
// base's type, and the forms that define at file scope (typed group items,
// body-less Go declarations, destructured bindings, properties without a
// value, macros inside a struct body) are homes.
#include <gtest/gtest.h>

#include "support/impact_tree.h"

namespace prask::test {
namespace {

// Go's `string`, `byte`, `error`, `append` and `len`, Python's `list`,
// `dict` and `str`, JavaScript's `Set`: a definition of the name reaches them
// only in the seed's own file or a file it imports them from, never a
// documentation stub, a test's helper, a module it imports whole (`import
// locale`; `with open(...)` imports nothing) or another module's binding of
// the same name. The
// seed file's own top-level binding (`const { stat } = ...`) wins over a
// block's `const stat` in another package.
TEST(DependencyReach, PredeclaredNamesReachNoNamesake) {
    expectRows({
        {"go builtins",
         {
          {"go.mod",
           "module example.com/m\n"},
          {"builtin/builtin.go",
           "package builtin\n"
           "\n"
           "type string string\n"
           "\n"
           "type byte = uint8\n"
           "\n"
           "type error interface {\n"
           "\tError() string\n"
           "}\n"
           "\n"
           "func append(slice []Type, elems ...Type) []Type\n"
           "\n"
           "func len(v Type) int\n"},
          {"runtime/soft_test.go",
           "package runtime\n"
           "\n"
           "func err(t *T, format string) {\n"
           "}\n"
           "\n"
           "func append(a, b int) int {\n"
           "\treturn a\n"
           "}\n"},
          {"io/io.go",
           "package io\n"
           "\n"
           "type Reader interface {\n"
           "\tRead(p []byte) (n int, err error)\n"
           "}\n"
           "\n"
           "func ReadAtLeast(r Reader, buf []byte, min int) (n int, err error) {\n"
           "\treturn 0, nil\n"
           "}\n"
           "\n"
           "func ReadFull(r Reader, buf []byte) (n int, err error) {\n"
           "\tbuf = append(buf, ReadAtLeast(r, buf, len(buf)))\n"
           "\treturn len(buf), error(nil)\n"
           "}\n"},
         },
         "ReadFull",
         {"Reader io/io.go:3", "ReadAtLeast io/io.go:7"}},
        {"python builtins",
         {
          {"pkg/multiprocessing/dummy/__init__.py",
           "list = list\n"
           "dict = dict\n"},
          {"pkg/locale.py",
           "def str(val):\n"
           "    return val\n"},
          {"pkg/multiprocessing/managers.py",
           "import bz2\n"
           "import locale\n"
           "\n"
           "\n"
           "def rebuild_as_list(obj):\n"
           "    with open(obj) as f:\n"
           "        return list, (list(f), str(obj), dict(), helper(obj))\n"
           "\n"
           "\n"
           "def helper(x):\n"
           "    return x\n"},
          {"pkg/bz2.py",
           "def open(filename):\n"
           "    return filename\n"},
         },
         "rebuild_as_list",
         {"helper pkg/multiprocessing/managers.py:10"}},
        {"python builtin defined by an imported module",
         {
          {"pkg/locale.py",
           "def str(val):\n"
           "    return val\n"},
          {"pkg/fmt.py",
           "from locale import str\n"
           "\n"
           "\n"
           "def show(obj):\n"
           "    return str(obj)\n"},
         },
         "show",
         {"str pkg/locale.py:1"}},
        {"javascript globals and own bindings",
         {
          {"package.json",
           "{}\n"},
          {"lib/set.js",
           "class Set {\n"
           "  run () {}\n"
           "}\n"
           "module.exports = Set\n"},
          {"b/package.json",
           "{}\n"},
          {"b/bin/tool.js",
           "const fs = require('fs')\n"
           "if (process.argv[2]) {\n"
           "  const stat = fs.statSync(process.argv[2])\n"
           "  console.log(stat)\n"
           "}\n"},
          {"a/package.json",
           "{}\n"},
          {"a/lib/index.js",
           "const util = require('util')\n"
           "const fs = require('fs')\n"
           "const { stat } = fs.promises || { stat: util.promisify(fs.stat) }\n"
           "\n"
           "async function isGypPackage (path) {\n"
           "  return await stat(`${path}/binding.gyp`)\n"
           "    .then(st => new Set([st]))\n"
           "}\n"
           "\n"
           "module.exports = { isGypPackage }\n"},
         },
         "isGypPackage",
         {"stat a/lib/index.js:3"}},
    });
}

// A bare Go name is its own package's, the files of the seed's folder: a
// namesake in another package is no definition of it.
// Kotlin: a primary constructor's property is the class's own, before any
// namesake; another file's enum entries are reached through their type
// alone. Swift: the standard library's `fatalError` is none of a type's
// static namesake; an argument's label is no name in use, and a
// parameter's label is the head's own.
TEST(DependencyReach, KotlinAndSwiftMembersLabelsAndLibraryNames) {
    expectRows({
        {"Kotlin constructor properties and enum entries",
         {{"src/a/Names.kt", "package a\n\nval count = 5\nval store = Store()\n"},
          {"src/a/Dynamic.kt", "package a\n\nclass Dynamic {\n  enum class Type {\n    Boolean,\n    String\n  }\n}\n"},
          {"src/a/Holder.kt",
           "package a\n\n"
           "class Holder(val store: Store, private val count: Int) {\n"
           "  fun total(name: String): Boolean {\n"
           "    return count + store.size() > 0\n"
           "  }\n"
           "}\n"}},
         "total",
         {"count src/a/Holder.kt:3", "store src/a/Holder.kt:3"}},
        {"Swift labels and the standard library",
         {{"Sources/A/Bridge.swift",
           "class Bridge {\n"
           "  static func fatalError(_ error: Error) {\n"
           "  }\n"
           "}\n"
           "func label() -> Int {\n"
           "  return 1\n"
           "}\n"
           "func title() -> Int {\n"
           "  return 2\n"
           "}\n"},
          {"Sources/A/Run.swift",
           "func run(for title: String) {\n"
           "  show(label: title)\n"
           "  fatalError()\n"
           "}\n"
           "func show(label: String) {\n"
           "}\n"}},
         "run",
         {"show Sources/A/Run.swift:5"}},
    });
}

TEST(DependencyReach, GoNamesStayInTheirPackage) {
    expectRows({
        {"go namesake in another package",
         {
          {"go.mod",
           "module example.com/m\n"},
          {"obj/stringer.go",
           "package main\n"
           "\n"
           "var (\n"
           "\tinput  = 1\n"
           "\tcheckpoint = 2\n"
           ")\n"
           "\n"
           "func Checkpoint() int {\n"
           "\treturn input\n"
           "}\n"},
          {"types2/errors.go",
           "package types2\n"
           "\n"
           "func report(n int) int {\n"
           "\treturn checkpoint(n) + Checkpoint()\n"
           "}\n"
           "\n"
           "func checkpoint(n int) int {\n"
           "\treturn n\n"
           "}\n"},
         },
         "report",
         {"checkpoint types2/errors.go:7"}},
    });
}

// `Class::name(` calls the class's member, and `$this->name` reads a
// property declared without a value.
TEST(DependencyReach, PhpStaticCallsAndPropertiesReachTheClassMember) {
    expectRows({
        {"php static call and property without a value",
         {
          {"composer.json",
           "{}\n"},
          {"Pcre/Preg.php",
           "<?php\n"
           "namespace Composer\\Pcre;\n"
           "\n"
           "class Preg\n"
           "{\n"
           "    public static function isMatch(string $pattern, string $subject): bool\n"
           "    {\n"
           "        return true;\n"
           "    }\n"
           "}\n"},
          {"Pcre/Regex.php",
           "<?php\n"
           "namespace Composer\\Pcre;\n"
           "\n"
           "class Regex\n"
           "{\n"
           "    public static function isMatch(string $pattern): bool\n"
           "    {\n"
           "        return false;\n"
           "    }\n"
           "}\n"},
          {"Util/Url.php",
           "<?php\n"
           "namespace Composer\\Util;\n"
           "\n"
           "use Composer\\Pcre\\Preg;\n"
           "\n"
           "class Url\n"
           "{\n"
           "    protected $target;\n"
           "\n"
           "    public function update(string $url): string\n"
           "    {\n"
           "        if (Preg::isMatch('{^x}', $url)) {\n"
           "            return $this->target;\n"
           "        }\n"
           "        return $url;\n"
           "    }\n"
           "}\n"},
         },
         "update",
         {"Preg Pcre/Preg.php:4", "Preg.isMatch Pcre/Preg.php:6", "this.target Util/Url.php:8"}},
    });
}

// A seed's text that opens at the file's first byte with a name other than
// the seed's (a return type glued to a word): nothing is read before it.
TEST(DependencyReach, ASeedTextOpeningWithAnotherName) {
    for (const std::string_view path : {"x.c", "x.py", "x.js", "X.java", "x.sh", "x.rb", "x.go", "x.rs", "x.php"}) {
        SCOPED_TRACE(path);
        const ImpactTree tree{{path, "kfreevoid kfree(const void *p)\n{\nkfree:\n\tgoto kfree;\n}\n"}};
        EXPECT_EQ(tree.analyze("kfree").dependencies, std::vector<std::string>{});
    }
}

// `<linux/kernel.h>` names include/linux/kernel.h, not the copy under
// tools/; `<not-cancel.h>`, with no include/ folder holding it, names the
// sysdeps headers of that path, which place a name four files define.
TEST(DependencyReach, IncludesNameTheTreesOwnHeaders) {
    expectRows({
        {"c includes the tree's header, not a tools copy",
         {
          {"include/linux/kernel.h",
           "#include <linux/container_of.h>\n"
           "#define min_t(type, a, b) ((type)(a))\n"},
          {"include/linux/container_of.h",
           "#define container_of(ptr, type, member) ((type *)(ptr))\n"},
          {"tools/include/linux/kernel.h",
           "#define container_of(ptr, type, member) ((type *)(ptr))\n"
           "#define min_t(type, a, b) (a)\n"},
          {"kernel/async.c",
           "#include <linux/kernel.h>\n"
           "\n"
           "static void async_run_entry_fn(struct work_struct *work)\n"
           "{\n"
           "\tstruct async_entry *entry = container_of(work, struct async_entry, work);\n"
           "\tentry->n = min_t(int, 1, 2);\n"
           "}\n"},
         },
         "async_run_entry_fn",
         {"container_of include/linux/container_of.h:1", "min_t include/linux/kernel.h:2"}},
        {"c include under sysdeps rescues a common name",
         {
          {"sysdeps/generic/not-cancel.h",
           "#define __close_nocancel(fd) close (fd)\n"},
          {"sysdeps/unix/sysv/linux/not-cancel.h",
           "int __close_nocancel (int fd);\n"
           "#define __close_nocancel_nostatus(fd) __close_nocancel (fd)\n"},
          {"a/one.c",
           "int __close_nocancel (int fd)\n"
           "{\n"
           "  return fd;\n"
           "}\n"},
          {"b/two.c",
           "int __close_nocancel (int fd)\n"
           "{\n"
           "  return fd;\n"
           "}\n"},
          {"c/three.c",
           "int __close_nocancel (int fd)\n"
           "{\n"
           "  return fd;\n"
           "}\n"},
          {"d/four.c",
           "int __close_nocancel (int fd)\n"
           "{\n"
           "  return fd;\n"
           "}\n"},
          {"io/close.c",
           "#include <not-cancel.h>\n"
           "\n"
           "int\n"
           "close_all (int fd)\n"
           "{\n"
           "  return __close_nocancel (fd);\n"
           "}\n"},
         },
         "close_all",
         {"__close_nocancel sysdeps/generic/not-cancel.h:1"}},
    });
}

// Go's typed items of a `const (` or `var (` group, a function declared
// without a body (its body in assembly, or linked from the runtime), and the
// package's own `throw`; C's `#define` inside a struct's body.
TEST(DependencyReach, FileScopeFormsAreHomes) {
    expectRows({
        {"go typed group items, body-less declarations and throw",
         {
          {"go.mod",
           "module example.com/m\n"},
          {"runtime/panic.go",
           "package runtime\n"
           "\n"
           "func throw(s string) {\n"
           "\tpanic(s)\n"
           "}\n"},
          {"runtime/mbarrier.go",
           "package runtime\n"
           "\n"
           "func typedmemmove(typ *rtype, dst, src uintptr) {\n"
           "}\n"},
          {"reflect/value.go",
           "package reflect\n"
           "\n"
           "type flag uintptr\n"
           "\n"
           "const (\n"
           "\tflagKindWidth      = 5\n"
           "\tflagIndir     flag = 1 << 7\n"
           "\tflagAddr      flag = 1 << 8\n"
           ")\n"
           "\n"
           "var (\n"
           "\tzeroPool sync.Pool\n"
           ")\n"
           "\n"
           "func copyVal(typ *rtype, fl flag, ptr uintptr) Value {\n"
           "\tc := unsafe_New(typ)\n"
           "\ttypedmemmove(typ, c, ptr)\n"
           "\tif fl&flagAddr != 0 {\n"
           "\t\tthrow(zeroPool)\n"
           "\t}\n"
           "\treturn Value{typ, c, fl | flagIndir}\n"
           "}\n"
           "\n"
           "// Implemented in the runtime.\n"
           "func unsafe_New(*rtype) uintptr\n"
           "\n"
           "func typedmemmove(t *rtype, dst, src uintptr)\n"
           "\n"
           "func throw(s any)\n"},
          {"reflect/type.go",
           "package reflect\n"
           "\n"
           "type rtype struct {\n"
           "\tsize uintptr\n"
           "}\n"
           "\n"
           "type Value struct {\n"
           "\ttyp *rtype\n"
           "}\n"},
         },
         "copyVal",
         {"rtype reflect/type.go:3", "flag reflect/value.go:3", "Value reflect/type.go:7",
          "unsafe_New reflect/value.go:25", "typedmemmove reflect/value.go:27", "flagAddr reflect/value.go:8",
          "throw reflect/value.go:29", "zeroPool reflect/value.go:12", "flagIndir reflect/value.go:7"}},
        {"c macros defined inside a struct body",
         {
          {"ice/ice_adminq_cmd.h",
           "struct ice_aqc_vsi_props {\n"
           "\tu8 outer_vlan_flags;\n"
           "#define ICE_AQ_VSI_OUTER_TAG_TYPE_S\t2\n"
           "#define ICE_AQ_VSI_OUTER_TAG_TYPE_M\t(0x3 << ICE_AQ_VSI_OUTER_TAG_TYPE_S)\n"
           "\tu8 q_opt_rss;\n"
           "};\n"},
          {"ice/ice_vsi_vlan_lib.c",
           "#include \"ice_adminq_cmd.h\"\n"
           "\n"
           "int set_outer(struct ice_aqc_vsi_props *props)\n"
           "{\n"
           "\treturn props->outer_vlan_flags & ICE_AQ_VSI_OUTER_TAG_TYPE_M;\n"
           "}\n"},
         },
         "set_outer",
         {"ice_aqc_vsi_props ice/ice_adminq_cmd.h:1", "ICE_AQ_VSI_OUTER_TAG_TYPE_M ice/ice_adminq_cmd.h:4"}},
    });
}

// `req->usage` with `struct afs_read *req` is afs_read's field, not the
// first `usage` of the file; Go's `ctx.name` the field of ctx's type, and a
// key of `&Link{Text: s}` Link's field, no bare name; a Rust method call
// `s.add_permits(1)` no free function of that name; `w.Write` of an
// `io.Writer` no method of the file; TypeScript's `this.flush()` the class's
// own method, not an interface's field, and a literal's key or a
// destructured name no other file's variable.
TEST(DependencyReach, MembersOfTheBasesDeclaredType) {
    expectRows({
        {"c member of the parameter's declared type",
         {
          {"fs/afs/internal.h",
           "struct afs_addr_list {\n"
           "\tint\t\tversion;\n"
           "\trefcount_t\tusage;\n"
           "};\n"
           "\n"
           "struct afs_read {\n"
           "\tloff_t\t\tpos;\n"
           "\trefcount_t\tusage;\n"
           "};\n"
           "\n"
           "static inline struct afs_read *afs_get_read(struct afs_read *req)\n"
           "{\n"
           "\trefcount_inc(&req->usage);\n"
           "\treturn req;\n"
           "}\n"},
          {"include/linux/refcount.h",
           "static inline void refcount_inc(refcount_t *r)\n"
           "{\n"
           "}\n"},
         },
         "afs_get_read",
         {"afs_read fs/afs/internal.h:6", "refcount_inc include/linux/refcount.h:1", "req.usage fs/afs/internal.h:8"}},
        {"go field of the parameter's declared type",
         {
          {"go.mod",
           "module example.com/m\n"},
          {"trace/trace.go",
           "package trace\n"
           "\n"
           "type heapStats struct {\n"
           "\theapAlloc uint64\n"
           "}\n"
           "\n"
           "type traceContext struct {\n"
           "\theapStats heapStats\n"
           "\tname      string\n"
           "}\n"
           "\n"
           "type Other struct {\n"
           "\tname string\n"
           "}\n"
           "\n"
           "func emit(ctx *traceContext) uint64 {\n"
           "\treturn ctx.heapStats.heapAlloc + uint64(len(ctx.name))\n"
           "}\n"},
         },
         "emit",
         {"traceContext trace/trace.go:7", "ctx.heapStats trace/trace.go:8", "ctx.name trace/trace.go:9"}},
        {"go field, not a composite literal's key above it",
         {
          {"go.mod",
           "module example.com/m\n"},
          {"sql/sql.go",
           "package sql\n"
           "\n"
           "func begin(cancel func()) *Tx {\n"
           "\tvar tx *Tx\n"
           "\ttx = &Tx{\n"
           "\t\tcancel: cancel,\n"
           "\t}\n"
           "\treturn tx\n"
           "}\n"
           "\n"
           "type Tx struct {\n"
           "\tcancel func()\n"
           "}\n"
           "\n"
           "func (tx *Tx) rollback() {\n"
           "\ttx.cancel()\n"
           "}\n"},
         },
         "rollback",
         {"tx.cancel sql/sql.go:12"}},
        {"go keyed fields of a composite literal",
         {
          {"go.mod",
           "module example.com/m\n"},
          {"doc/link.go",
           "package doc\n"
           "\n"
           "type Link struct {\n"
           "\tText string\n"
           "\tURL  string\n"
           "}\n"
           "\n"
           "var URL = 1\n"
           "\n"
           "func parseLink(s string) *Link {\n"
           "\treturn &Link{Text: s, URL: s}\n"
           "}\n"},
          {"doc/text.go",
           "package doc\n"
           "\n"
           "func Text() {}\n"},
         },
         "parseLink",
         {"Link doc/link.go:3"}},
        {"rust method call reaches no free function",
         {
          {"Cargo.toml",
           "[package]\n"
           "name = \"t\"\n"},
          {"tests/sync_semaphore.rs",
           "use tokio::sync::Semaphore;\n"
           "\n"
           "#[test]\n"
           "fn no_panic_at_maxpermits() {\n"
           "    let s = Semaphore::new(0);\n"
           "    s.add_permits(1);\n"
           "}\n"
           "\n"
           "#[test]\n"
           "fn add_permits() {\n"
           "    let s = Semaphore::new(1);\n"
           "    s.release();\n"
           "}\n"},
         },
         "no_panic_at_maxpermits",
         {}},
        {"go member of another package's type",
         {
          {"go.mod",
           "module example.com/m\n"},
          {"sa/sa.go",
           "package sa\n"
           "\n"
           "type Index struct {\n"
           "\tdata []byte\n"
           "}\n"
           "\n"
           "func (x *Index) Write(w io.Writer) error {\n"
           "\treturn nil\n"
           "}\n"
           "\n"
           "func writeInt(w io.Writer, buf []byte) error {\n"
           "\t_, err := w.Write(buf)\n"
           "\treturn err\n"
           "}\n"},
         },
         "writeInt",
         {}},
        {"typescript this, keys and destructured names",
         {
          {"package.json",
           "{}\n"},
          {"src/timers.ts",
           "export const setTimeout = 1;\n"
           "export function delay() {}\n"},
          {"src/TestScheduler.ts",
           "import { setTimeout, delay } from './timers';\n"
           "\n"
           "export interface RunHelpers {\n"
           "  flush: () => void;\n"
           "}\n"
           "\n"
           "export class TestScheduler {\n"
           "  flush() {}\n"
           "\n"
           "  run(config: any) {\n"
           "    const delegates = { setTimeout: (handler: any) => handler };\n"
           "    const { count = 1, delay } = config;\n"
           "    this.flush();\n"
           "    return delegates;\n"
           "  }\n"
           "}\n"},
         },
         "run",
         {"this.flush src/TestScheduler.ts:8"}},
    });
}

}  // namespace
}  // namespace prask::test

namespace prask::test {
namespace {

// A `.c` file's macro or `static` that the seed's file neither is nor
// includes (a pre-boot decompressor's `#define kfree(ptr) free(ptr)`), like
// another platform's copy (`arch/m68k/`), is the row only where the body
// reaches no other definition; one the seed's file includes, or that
// includes it, is a row like any other.
TEST(DependencyReach, DefinitionsTheBodyCannotReachYield) {
    expectRows({
        {"a .c file's macro and static, an architecture's copy",
         {
          {"lib/decompress_unxz.c",
           "#define kfree(ptr) free(ptr)\n"
           "static int test_dir;\n"
           "#define page_to_pfn(p) 0\n"},
          {"lib/other.c",
           "#define only_here(x) (x)\n"},
          {"arch/m68k/include/asm/page_no.h",
           "#define page_to_pfn(page) ((page) - mem_map)\n"
           "#define virt_to_pfn(kaddr) (kaddr)\n"},
          {"mm/slab_common.c",
           "void kfree(const void *object)\n"
           "{\n"
           "}\n"},
          {"include/asm-generic/memory_model.h",
           "#define page_to_pfn __page_to_pfn\n"},
          {"support/temp_file.c",
           "static char *test_dir;\n"},
          {"support/support.h",
           "extern char *test_dir;\n"
           "char *test_dir = 0;\n"},
          {"lib/kobject.c",
           "static void kobject_cleanup(struct kobject *kobj)\n"
           "{\n"
           "\tkfree(kobj);\n"
           "\tpage_to_pfn(kobj);\n"
           "\tvirt_to_pfn(kobj);\n"
           "\tonly_here(test_dir);\n"
           "}\n"},
         },
         "kobject_cleanup",
         {"kfree mm/slab_common.c:1", "page_to_pfn include/asm-generic/memory_model.h:1",
          "virt_to_pfn arch/m68k/include/asm/page_no.h:2", "only_here lib/other.c:1",
          "test_dir support/support.h:2"}},
        {"GNU style static, a file that includes the seed's",
         {
          {"resolv/tst-bug18665-tcp.c",
           "#include <resolv_conf.h>\n"
           "static int lock;\n"
           "static int\n"
           "helper (void)\n"
           "{\n"
           "  return 0;\n"
           "}\n"},
          {"resolv/skeleton.c",
           "#include \"resolv_conf.c\"\n"
           "#define TIMEOUT 5\n"},
          {"resolv/timeout.c",
           "#define TIMEOUT 9\n"},
          {"resolv/res_lock.h",
           "int lock;\n"},
          {"resolv/res_util.c",
           "int\n"
           "helper (void)\n"
           "{\n"
           "  return 1;\n"
           "}\n"},
          {"resolv/resolv_conf.c",
           "#include \"res_lock.h\"\n"
           "\n"
           "int\n"
           "get_locked_global (void)\n"
           "{\n"
           "  helper ();\n"
           "  return lock + TIMEOUT;\n"
           "}\n"},
         },
         "get_locked_global",
         {"helper resolv/res_util.c:2", "lock resolv/res_lock.h:1", "TIMEOUT resolv/skeleton.c:2"}},
    });
}

// A macro's argument list and a prototype hold names they do not define:
// `DEFINE_PER_CPU(u64, name)` declares name alone, a constant given to a
// macro (`MODULE_ALIAS_XFRM_TYPE(AF_INET, XFRM_PROTO_ESP)`) none, and `int
// __init alloc_page(int nid);` neither __init nor anything else.
TEST(DependencyReach, MacroArgumentsAndPrototypesDefineNothing) {
    expectRows({
        {"c",
         {
          {"include/linux/types.h",
           "typedef unsigned long long u64;\n"
           "#define AF_INET 2\n"},
          {"include/linux/init.h",
           "#define __init __section(\".init.text\")\n"},
          {"include/linux/hugetlb.h",
           "int __init alloc_bootmem_huge_page(int nid);\n"},
          {"net/ipv4/esp4.c",
           "#include <linux/types.h>\n"
           "#include <linux/hugetlb.h>\n"
           "#include <linux/init.h>\n"
           "static DEFINE_PER_CPU(u64, running_sample_length);\n"
           "MODULE_ALIAS_XFRM_TYPE(AF_INET, XFRM_PROTO_ESP);\n"
           "\n"
           "static int __init esp4_init(void)\n"
           "{\n"
           "\tu64 n = AF_INET;\n"
           "\treturn n + running_sample_length;\n"
           "}\n"},
         },
         "esp4_init",
         {"__init include/linux/init.h:1", "u64 include/linux/types.h:1", "AF_INET include/linux/types.h:2",
          "running_sample_length net/ipv4/esp4.c:4"}},
    });
}

// A member of a value the body gives no type (`const req = npa(name)`) is no
// member of the seed's own class.
TEST(DependencyReach, UntypedValuesHaveNoMembersOfTheSeedsClass) {
    expectRows({
        {"javascript",
         {
          {"package.json",
           "{}\n"},
          {"lib/init.js",
           "class Init {\n"
           "  static name = 'init'\n"
           "  size = 2\n"
           "\n"
           "  execCreate (initerName) {\n"
           "    const req = npa(initerName)\n"
           "    return req.name + this.size\n"
           "  }\n"
           "}\n"},
         },
         "execCreate",
         {"this.size lib/init.js:3"}},
    });
}

// A method of an object literal that a variable holds (immer's `export
// const objectTraps = { get(state, prop) {`) is that literal's member, no
// home of a bare `get(...)`; inside the body, a literal's method and a type
// literal's members are no uses (a literal method's parameters are its
// own), and `import type * as schemas` binds a module as `import * as` does.
TEST(DependencyReach, MethodsOfAHeldLiteralAreItsMembers) {
    expectRows({
        {"typescript",
         {
          {"package.json",
           "{}\n"},
          {"src/utils/common.ts",
           "export function get(thing: any, prop: any) {\n"
           "\treturn thing[prop]\n"
           "}\n"},
          {"src/core/proxy.ts",
           "export const objectTraps: ProxyHandler<ProxyState> = {\n"
           "\tget(state, prop) {\n"
           "\t\treturn state\n"
           "\t},\n"
           "}\n"},
          {"src/core/finalize.ts",
           "export function handleValue(target: any) {\n"
           "\treturn get(target, 1)\n"
           "}\n"},
         },
         "handleValue",
         {"get src/utils/common.ts:1"}},
        {"typescript type literal members, a literal's methods and a module a type import binds",
         {
          {"package.json",
           "{}\n"},
          {"src/other.ts",
           "export const value = 0;\n"
           "export const values = 1;\n"
           "export const format = 2;\n"
           "export function get() {}\n"
           "export const schemas = 3;\n"
           "export function helper(x: any) {}\n"
           "export function check(x: any) {}\n"},
          {"src/core/util.ts",
           "import type * as schemas from \"./schemas.js\";\n"
           "\n"
           "export function deferProp(schema: any, key: string) {\n"
           "  const def = schema as {\n"
           "    type: string;\n"
           "    values?: unknown[];\n"
           "    format: string;\n"
           "  };\n"
           "  Object.defineProperty(def, key, {\n"
           "    get() {\n"
           "      return helper(def);\n"
           "    },\n"
           "    set(value) {\n"
           "      helper(value);\n"
           "    },\n"
           "  });\n"
           "  if (key) {\n"
           "    if (check(key)) {\n"
           "      return key;\n"
           "    }\n"
           "  }\n"
           "  return schemas;\n"
           "}\n"},
         },
         "deferProp",
         {"helper src/other.ts:6", "check src/other.ts:7"}},
        {"typescript member of a type whose head spans lines, not of one that extends it; an asserted type literal's",
         {
          {"package.json",
           "{}\n"},
          {"src/schemas.ts",
           "export interface $ZodType<\n"
           "  O = unknown,\n"
           "> {\n"
           "  _zod: Internals;\n"
           "}\n"
           "export interface $ZodGUID extends $ZodType {\n"
           "  _zod: GUIDInternals;\n"
           "}\n"
           "function leafPattern(schema: $ZodType): string {\n"
           "  const d = schema._zod as { pattern?: RegExp };\n"
           "  return d.pattern;\n"
           "}\n"
           "interface Other {\n"
           "  pattern: string;\n"
           "}\n"},
         },
         "leafPattern",
         {"schema._zod src/schemas.ts:4"}},
        {"typescript generic function before a farther compiled copy",
         {
          {"package.json",
           "{}\n"},
          {"src/v4/core/compile.ts",
           "export function compile<T extends SomeType>(schema: T): T {\n"
           "  return schema;\n"
           "}\n"},
          {"v4/core/compile.js",
           "export function compile(schema, options) {\n"
           "  return schema;\n"
           "}\n"},
          {"src/v4/core/tests/compile.test.ts",
           "import {\n"
           "  compile,\n"
           "} from \"../compile.js\";\n"
           "\n"
           "function expectMatch(schema: any) {\n"
           "  return compile(schema);\n"
           "}\n"},
         },
         "expectMatch",
         {"compile src/v4/core/compile.ts:1"}},
    });
}

// Past the cap of 24 rows, the names the body defines for itself (a macro
// inside it) are kept first, then the calls of its file's own functions;
// the kept rows stay in the order of first use.
TEST(DependencyReach, PastTheCapTheBodysOwnMacrosComeFirst) {
    std::string header;
    std::string uses;
    std::vector<std::string> rows;
    for (int i = 0; i < 26; ++i) {
        const std::string name = "value_" + std::to_string(i);
        header += "int " + name + ";\n";
        uses += "\tn += " + name + ";\n";
        if (i < 22) rows.push_back(name + " lib/values.h:" + std::to_string(i + 1));
    }
    rows.push_back("PUT lib/locale.c:31");
    rows.push_back("GET lib/locale.c:32");
    expectRows({
        {"c",
         {
          {"lib/values.h", header},
          {"lib/locale.c",
           "#include \"values.h\"\n"
           "static void write_locales(void)\n"
           "{\n"
           "\tint n = 0;\n" +
               uses +
               "#define PUT(name) tsearch(name)\n"
               "#define GET(name) tfind(name)\n"
               "\tPUT(n);\n"
               "\tGET(n);\n"
               "}\n"},
         },
         "write_locales",
         rows},
    });
}

}  // namespace
}  // namespace prask::test

namespace prask::test {
namespace {

// A member's body reaches the names of its own class before those of
// another class of its file: gold's `add_local_section` means its own
// class's typedefs, a Java method its own class's method, not an inner or an
// earlier class's namesake.
TEST(DependencyReach, AMembersOwnClassComesFirst) {
    expectRows({
        {"c++ typedefs of the seed's class",
         {
          {"gold/output.h",
           "template<int size>\n"
           "class Output_reloc\n"
           "{\n"
           " public:\n"
           "  typedef int Address;\n"
           "  typedef long Output_reloc_type;\n"
           "};\n"
           "\n"
           "template<bool dynamic, int size>\n"
           "class Output_data_reloc<elfcpp::SHT_REL, dynamic, size>\n"
           "  : public Output_data_reloc_base<dynamic, size>\n"
           "{\n"
           " public:\n"
           "  typedef typename Base::Output_reloc_type Output_reloc_type;\n"
           "  typedef typename Output_reloc_type::Address Address;\n"
           "\n"
           "  void\n"
           "  add_local_section(Output_data* od, Address address)\n"
           "  {\n"
           "    this->add(od, Output_reloc_type(od, address));\n"
           "  }\n"
           "};\n"},
         },
         "add_local_section",
         {"Address gold/output.h:15", "Output_reloc_type gold/output.h:14"}},
        {"java method of the seed's class, not an inner class's",
         {
          {"src/Outer.java",
           "class Outer {\n"
           "    static class Inner {\n"
           "        int helper() { return 1; }\n"
           "    }\n"
           "\n"
           "    int helper() { return 2; }\n"
           "\n"
           "    int run() {\n"
           "        return helper();\n"
           "    }\n"
           "}\n"},
         },
         "run",
         {"helper src/Outer.java:6"}},
    });
}

// Ruby looks a bare constant up through the modules and classes around its
// use, innermost first: `Platform` in `module Bundler; class CLI` is
// Bundler::CLI::Platform, written `class CLI::Platform` inside `module
// Bundler`, before a nearer file's Gem::Platform.
TEST(DependencyReach, RubyConstantsFollowTheNesting) {
    expectRows({
        {"ruby",
         {
          {"bundler/cli.rb",
           "module Bundler\n"
           "  class CLI < Thor\n"
           "    def platform\n"
           "      Platform.new(options).run\n"
           "    end\n"
           "  end\n"
           "end\n"},
          {"bundler/rubygems_ext.rb",
           "module Gem\n"
           "  # Bundler's own additions\n"
           "  class Platform\n"
           "  end\n"
           "end\n"},
          {"bundler/cli/platform.rb",
           "# frozen_string_literal: true\n"
           "\n"
           "module Bundler\n"
           "  class CLI::Platform\n"
           "    def run\n"
           "    end\n"
           "  end\n"
           "end\n"},
          {"rubygems/platform.rb",
           "class Gem::Platform\n"
           "end\n"},
         },
         "platform",
         {"Platform bundler/cli/platform.rb:4"}},
    });
}

// glibc's forms: `SYSCALL_CANCEL (msgsnd, ...)` names a system call, no
// function; a file's static pointer to a function is what its body calls
// by that name; `__libc_lock_define_initialized (static, lock)` defines
// lock in the seed's own file, as `static const float one=1.0, two=2.0;`
// defines two there; a processor's copy under `sysdeps/s390/` is
// no row for a body outside that processor's folders (but where it is the
// only definition).
TEST(DependencyReach, GlibcMacroFormsAndProcessorFolders) {
    expectRows({
        {"system call macro, static function pointer, lock macro",
         {
          {"sysvipc/msgsnd.c",
           "int\n"
           "msgsnd (int msqid)\n"
           "{\n"
           "  return -1;\n"
           "}\n"},
          {"sysdeps/unix/sysdep.h",
           "#define SYSCALL_CANCEL(...) __SYSCALL_CANCEL_CALL (__VA_ARGS__)\n"},
          {"elf/tst-plugin.c",
           "void\n"
           "plugin_func (void)\n"
           "{\n"
           "}\n"},
          {"resolv/res_lock.h",
           "int lock;\n"},
          {"sysdeps/unix/sysv/linux/msgsnd.c",
           "#include <sysdep.h>\n"
           "#include \"../../../../resolv/res_lock.h\"\n"
           "\n"
           "static void (*plugin_func) (void);\n"
           "__libc_lock_define_initialized (static, lock);\n"
           "\n"
           "int\n"
           "__libc_msgsnd (int msqid)\n"
           "{\n"
           "  plugin_func ();\n"
           "  __libc_lock_lock (lock);\n"
           "  return SYSCALL_CANCEL (msgsnd, msqid);\n"
           "}\n"},
         },
         "__libc_msgsnd",
         {"plugin_func sysdeps/unix/sysv/linux/msgsnd.c:4", "lock sysdeps/unix/sysv/linux/msgsnd.c:5",
          "SYSCALL_CANCEL sysdeps/unix/sysdep.h:1"}},
        {"later declarators of a typed list",
         {
          {"string/tester.c",
           "int two;\n"},
          {"sysdeps/ieee754/flt-32/s_expm1f.c",
           "static const float tiny = 1.0e-30;\n"},
          {"sysdeps/ieee754/flt-32/s_tanhf.c",
           "static const float one=1.0, two=2.0, tiny = 1.0e-30;\n"
           "\n"
           "float __tanhf(float x)\n"
           "{\n"
           "  return one - two * tiny;\n"
           "}\n"},
         },
         "__tanhf",
         {"one sysdeps/ieee754/flt-32/s_tanhf.c:1", "two sysdeps/ieee754/flt-32/s_tanhf.c:1",
          "tiny sysdeps/ieee754/flt-32/s_tanhf.c:1"}},
        {"processor folders",
         {
          {"string/strspn.c",
           "size_t\n"
           "strspn (const char *s)\n"
           "{\n"
           "  return 0;\n"
           "}\n"},
          {"sysdeps/s390/strspn.c",
           "size_t\n"
           "strspn (const char *s)\n"
           "{\n"
           "  return 1;\n"
           "}\n"
           "int\n"
           "s390_only (void)\n"
           "{\n"
           "  return 1;\n"
           "}\n"},
          {"sysdeps/s390/atomic.h",
           "#define atomic_load(p) (*(p))\n"},
          {"sysdeps/generic/atomic.h",
           "#define atomic_load(p) (p)\n"},
          {"sysdeps/unix/sysv/linux/getcwd.c",
           "int\n"
           "__getcwd (const char *s)\n"
           "{\n"
           "  return strspn (s) + atomic_load (s) + s390_only ();\n"
           "}\n"},
         },
         "__getcwd",
         {"strspn string/strspn.c:2", "atomic_load sysdeps/generic/atomic.h:1",
          "s390_only sysdeps/s390/strspn.c:7"}},
    });
}

// Rust: a folder named after a target's architecture holds that target's
// code; `simd::u16x8` in x86 code is the crate's type, not wasm32's function.
TEST(DependencyReach, RustArchitectureFolders) {
    expectRows({
        {"rust",
         {
          {"Cargo.toml",
           "[package]\n"},
          {"crates/core_arch/src/wasm32/simd128.rs",
           "pub fn u16x8(a0: u16) -> v128 {\n"
           "    v128(a0)\n"
           "}\n"},
          {"crates/simd/src/types.rs",
           "pub struct u16x8(u16);\n"},
          {"crates/core_arch/src/x86/sse2.rs",
           "pub unsafe fn _mm_avg_epu16(a: __m128i) -> __m128i {\n"
           "    transmute(simd::u16x8(a))\n"
           "}\n"},
         },
         "_mm_avg_epu16",
         {"u16x8 crates/simd/src/types.rs:1"}},
    });
}

// A body under `sysdeps/unix/sysv/linux/s390/` reaches `sysdeps/s390/`, one
// under `x86_64/` the `x86/` folder as well.
TEST(DependencyReach, AProcessorsOwnFoldersAreReached) {
    const ImpactTree tree{
        {"sysdeps/s390/atomic.h", "#define atomic_load(p) (*(p))\n"},
        {"sysdeps/x86/atomic.h", "#define atomic_store(p, v) (*(p) = (v))\n"},
        {"include/atomic.h", "#define atomic_load(p) (p)\n#define atomic_store(p, v) (v)\n"},
        {"sysdeps/unix/sysv/linux/s390/getpid.c", "int\n__getpid (int *p)\n{\n  return atomic_load (p);\n}\n"},
        {"sysdeps/x86_64/nptl/lock.c", "void\n__lock (int *p)\n{\n  atomic_store (p, 1);\n}\n"},
    };
    EXPECT_EQ(tree.analyze("__getpid").dependencies,
              std::vector<std::string>{"atomic_load sysdeps/s390/atomic.h:1"});
    EXPECT_EQ(tree.analyze("__lock").dependencies, std::vector<std::string>{"atomic_store sysdeps/x86/atomic.h:1"});
}

}  // namespace
}  // namespace prask::test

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

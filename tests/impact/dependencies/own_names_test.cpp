// What the seed's body binds itself and so never looks up: a Go method's
// receiver, parameters and named results, the items of a `var (` block
// inside it; C's parameters under a head whose line above holds a macro call
// or an attribute, and the arguments of `__attribute__`; C++'s structured
// bindings; Ruby's parameters written without brackets. A type that a declaration or an assertion names
// (`var new []*mspan`, TypeScript's `x as T`) is a use, no local.
#include <gtest/gtest.h>

#include "support/impact_tree.h"

namespace prask::test {
namespace {

// Package-level namesakes of a seed's own names: what a leak would reach.
constexpr const char* kPackageVars =
    "package rt\n"
    "\n"
    "var (\n"
    "\tpkg   = 1\n"
    "\thash  = 2\n"
    "\tcheck = 3\n"
    "\terr   = 4\n"
    "\tspans = 5\n"
    ")\n"
    "\n"
    "type mspan struct {\n"
    "\tnext *mspan\n"
    "}\n"
    "\n"
    "type Package struct {\n"
    "\tname string\n"
    "}\n";

// Each tree defines namesakes of the seed's own names where a leak would
// reach them: in the seed's package, file or project.
TEST(OwnNames, ParametersResultsAndLocalsAreNoDependencies) {
    expectRows({
        {"go receiver, parameters and named results",
         {
          {"go.mod",
           "module example.com/m\n"},
          {"rt/vars.go", kPackageVars},
          {"rt/checker.go",
           "package rt\n"
           "\n"
           "type Checker struct {\n"
           "\tprefix string\n"
           "}\n"
           "\n"
           "func (check *Checker) qualifier(pkg *Package) (spans int, err error) {\n"
           "\tif pkg != nil && check != nil {\n"
           "\t\treturn len(pkg.name), err\n"
           "\t}\n"
           "\treturn spans, nil\n"
           "}\n"},
         },
         "qualifier",
         {"Checker rt/checker.go:3", "Package rt/vars.go:15"}},
        {"c parameters under a macro line",
         {
          {"lib/printf.c",
           "#define BUF_SIZE 256\n"
           "static char *fmt;\n"
           "static int expect;\n"
           "\n"
           "static void __printf(3, 4) __init\n"
           "__test(const char *expect, int elen, const char *fmt, ...)\n"
           "{\n"
           "\tif (elen > BUF_SIZE)\n"
           "\t\treturn;\n"
           "\tpr_warn(fmt, expect);\n"
           "}\n"
           "\n"
           "void pr_warn(const char *f, const char *e)\n"
           "{\n"
           "}\n"},
          {"include/linux/init.h",
           "#define __init __section(\".init.text\")\n"},
         },
         "__test",
         {"__init include/linux/init.h:1", "BUF_SIZE lib/printf.c:1", "pr_warn lib/printf.c:13"}},
        {"c attributes before the name and after a parameter",
         {
          {"posix/regex_internal.c",
           "static int set;\n"
           "static int unused;\n"
           "\n"
           "__attribute__ ((pure))\n"
           "re_node_set_contains (const re_node_set *set, int elem __attribute__ ((unused)))\n"
           "{\n"
           "  return set->nelem + elem;\n"
           "}\n"},
          {"posix/regex_internal.h",
           "typedef struct\n"
           "{\n"
           "  int nelem;\n"
           "} re_node_set;\n"},
         },
         "re_node_set_contains",
         {"re_node_set posix/regex_internal.h:4"}},
        {"c++ structured bindings",
         {
          {"src/table.cpp",
           "int word = 1;\n"
           "int holds = 2;\n"
           "int key = 3;\n"
           "int value = 4;\n"
           "int weigh(int a, int b) { return a + b; }\n"},
          {"src/count.cpp",
           "int countWords(const Table& table, const Pair& pair)\n"
           "{\n"
           "\tint total = 0;\n"
           "\tfor (const auto& [word, holds] : table)\n"
           "\t\ttotal += weigh(word, holds);\n"
           "\tauto [key, value] = pair;\n"
           "\treturn total + key + value;\n"
           "}\n"},
         },
         "countWords",
         {"weigh src/table.cpp:5"}},
        {"ruby parameters without brackets",
         {
          {"psych/handler.rb",
           "module Psych\n"
           "  class Handler\n"
           "    def start_sequence anchor, tag, implicit, style\n"
           "      emit(anchor, tag)\n"
           "    end\n"
           "\n"
           "    def emit a, b\n"
           "    end\n"
           "  end\n"
           "end\n"},
          {"molinillo/graph.rb",
           "class Graph\n"
           "  def tag(tag)\n"
           "    log(tag)\n"
           "  end\n"
           "\n"
           "  def style\n"
           "  end\n"
           "end\n"},
         },
         "start_sequence",
         {"emit psych/handler.rb:7"}},
        {"c parameters a macro of the list stands for, a container macro's member argument",
         {
          {"include/linux/list.h",
           "#define list_for_each_entry(pos, head, member) for (pos = head; pos; pos = pos->member)\n"
           "#define ___ARCH_SI_IA64(a, b, c)\n"},
          {"arch/microblaze/kernel/ftrace.c",
           "int imm;\n"
           "int flags;\n"
           "int list;\n"
           "int mnt_list;\n"},
          {"kernel/signal.c",
           "#include <linux/list.h>\n"
           "int force_sig_fault(int sig, void *addr\n"
           "\t___ARCH_SI_IA64(int imm, unsigned int flags, unsigned long isr))\n"
           "{\n"
           "\tstruct mount *m;\n"
           "\tlist_for_each_entry(m, &mnt_list, list)\n"
           "\t\tm->x = imm + flags + isr;\n"
           "\treturn sig;\n"
           "}\n"},
         },
         "force_sig_fault",
         {"___ARCH_SI_IA64 include/linux/list.h:2", "list_for_each_entry include/linux/list.h:1",
          "mnt_list arch/microblaze/kernel/ftrace.c:4"}},
        {"javascript destructuring over several lines",
         {
          {"package.json",
           "{}\n"},
          {"nm/chalk/index.js",
           "const chalk = {}\n"
           "const yes = 1\n"
           "const output = {}\n"},
          {"lib/init.js",
           "class Init {\n"
           "  async execCreate (args) {\n"
           "    const {\n"
           "      flatOptions,\n"
           "      chalk,\n"
           "      yes = output,\n"
           "    } = this.npm\n"
           "    return chalk.reset(flatOptions, yes)\n"
           "  }\n"
           "}\n"},
         },
         "execCreate",
         {"output nm/chalk/index.js:3"}},
    });
}

TEST(OwnNames, TypesADeclarationNamesAreUses) {
    expectRows({
        {"go inner var block and slice types",
         {
          {"go.mod",
           "module example.com/m\n"},
          {"rt/vars.go", kPackageVars},
          {"rt/struct.go",
           "package rt\n"
           "\n"
           "func StructOf(n int) int {\n"
           "\tvar (\n"
           "\t\thash    = n\n"
           "\t\tpkg     Package\n"
           "\t)\n"
           "\tvar new []*mspan\n"
           "\treturn hash + len(new) + len(pkg.name)\n"
           "}\n"},
         },
         "StructOf",
         {"Package rt/vars.go:15", "mspan rt/vars.go:11"}},
        {"typescript type assertion",
         {
          {"package.json",
           "{}\n"},
          {"src/types.ts",
           "export interface OperatorFunction<T, R> {\n"
           "  (source: T): R;\n"
           "}\n"},
          {"src/join.ts",
           "import { OperatorFunction } from './types';\n"
           "\n"
           "export function joinAll<T>(items: T[]) {\n"
           "  return toArray(items) as OperatorFunction<T, T[]>;\n"
           "}\n"
           "\n"
           "function toArray<T>(items: T[]): T[] {\n"
           "  return items;\n"
           "}\n"},
         },
         "joinAll",
         {"toArray src/join.ts:7", "OperatorFunction src/types.ts:1"}},
    });
}

}  // namespace
}  // namespace prask::test

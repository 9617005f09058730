#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/impact_tree.h"

namespace prask {
namespace {

using test::ImpactTree;

struct CallFormCase {
    std::string_view label;
    std::string_view symbol;
    ImpactTree tree;
    std::vector<std::string> ripple;
};

void expectRipple(const std::vector<CallFormCase>& cases) {
    for (const CallFormCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.tree.ripple(c.symbol), c.ripple);
    }
}

// A unit's own definition is no call in any language's form, nor is its
// declaration; a file that defines its own unit of the name calls that one.
// Each tree has one file that calls the unit, and files that only define or
// declare a function of its name, all of them able to reach the unit.
TEST(CallForms, DefinitionsAndDeclarationsAreNoCalls) {
    std::vector<CallFormCase> cases;
    // A return type that is a qualified generic (`Node.Builder<Integer>`),
    // parameters over two lines, an abstract declaration.
    cases.push_back(
        {"Java",
         "longBuilder",
         ImpactTree()
             .add("java/util/stream/AbstractPipeline.java",
                  "abstract class AbstractPipeline<E_OUT> {\n    @Override\n"
                  "    abstract Node.Builder<E_OUT> makeNodeBuilder(long exactSizeIfKnown,\n"
                  "                                                 IntFunction<E_OUT[]> generator);\n}\n")
             .add("java/util/stream/DoublePipeline.java",
                  "abstract class DoublePipeline {\n    @Override\n"
                  "    final  Node.Builder<Double> makeNodeBuilder(long exactSizeIfKnown, IntFunction<Double[]> "
                  "generator) {\n        return null;\n    }\n}\n")
             .add("java/util/stream/IntPipeline.java",
                  "abstract class IntPipeline {\n    @Override\n"
                  "    final Node.Builder<Integer> makeNodeBuilder(long exactSizeIfKnown,\n"
                  "                                               IntFunction<Integer[]> generator) {\n"
                  "        return null;\n    }\n}\n")
             .add("java/util/stream/LongPipeline.java",
                  "abstract class LongPipeline {\n    @Override\n"
                  "    final Node.Builder<Long> makeNodeBuilder(long exactSizeIfKnown, IntFunction<Long[]> g) {\n"
                  "        return Nodes.longBuilder(exactSizeIfKnown);\n    }\n}\n")
             .add("java/util/stream/Nodes.java",
                  "final class Nodes {\n    static Node.Builder.OfLong longBuilder(long exactSizeIfKnown) {\n"
                  "        return null;\n    }\n}\n")
             .add("java/util/stream/SliceOps.java",
                  "final class SliceOps {\n    static void slice(PipelineHelper<Long> op) {\n"
                  "        final Node.Builder<Long> nb = op.makeNodeBuilder(-1, null);\n    }\n}\n"),
         {"java/util/stream/SliceOps.java via makeNodeBuilder"}});
    // A named function expression, returned or assigned, defines its name.
    cases.push_back({"JavaScript",
                     "throwIfProxyAuthIsSent",
                     ImpactTree()
                         .add("lib/agent.js", "const ProxyAgent = require('./proxy-agent')\n\n"
                                              "function run (opts, handler) {\n  const agent = new ProxyAgent()\n"
                                              "  return agent.dispatch(opts, handler)\n}\n")
                         .add("lib/mock-utils.js", "const ProxyAgent = require('./proxy-agent')\n\n"
                                                   "function buildMockDispatch () {\n"
                                                   "  return function dispatch (opts, handler) {\n"
                                                   "    return ProxyAgent.name\n  }\n}\n\n"
                                                   "const fallback = function dispatch (opts) {\n  return opts\n}\n")
                         .add("lib/proxy-agent.js", "class ProxyAgent {\n  dispatch (opts, handler) {\n"
                                                    "    throwIfProxyAuthIsSent(opts.headers)\n"
                                                    "    return true\n  }\n}\n\n"
                                                    "function throwIfProxyAuthIsSent (headers) {\n}\n\n"
                                                    "module.exports = ProxyAgent\n"),
                     {"lib/agent.js via dispatch"}});
    // Go's result list, `(string, error) {`, comes between the parameters and
    // the body: a file of the same package built for another system defines
    // its own Readlink and calls that one.
    cases.push_back({"Go",
                     "fixLongPath",
                     ImpactTree()
                         .add("os/file_posix.go", "package os\n\nfunc fixLongPath(p string) string {\n\treturn p\n}\n")
                         .add("os/file_unix.go", "package os\n\nfunc Readlink(name string) (string, error) {\n"
                                                 "\treturn fixLongPath(name), nil\n}\n")
                         .add("os/file_windows.go", "package os\n\nfunc Readlink(name string) (string, error) {\n"
                                                    "\treturn \"\", nil\n}\n\n"
                                                    "func evalLink(p string) string {\n\ts, _ := Readlink(p)\n"
                                                    "\treturn s\n}\n")
                         .add("os/stat.go", "package os\n\nfunc lstat(p string) {\n\tReadlink(p)\n}\n"),
                     {"os/stat.go via Readlink"}});
    // GNU style with a comment between the parameters and the body, and a
    // static prototype: both say the file has a do_test of its own.
    cases.push_back({"C",
                     "check_result",
                     ImpactTree()
                         .add("benchtests/bench-strchr.c",
                              "static void\ndo_test (json_ctx_t *json_ctx, size_t align)\n"
                              "/* For wcschr: align here means align not in bytes.  */\n{\n}\n\n"
                              "int\ntest_main (void)\n{\n  do_test (&json_ctx, 0);\n  return 0;\n}\n")
                         .add("string/caller.c", "int\nmain (void)\n{\n  do_test (1);\n  return 0;\n}\n")
                         .add("string/test-string.c",
                              "int\ncheck_result (int a)\n{\n  return a;\n}\n\n"
                              "void\ndo_test (int a)\n{\n  check_result (a);\n}\n")
                         .add("string/tst-mutexpp1.c", "static int do_test (void);\n"
                                                       "#define TEST_FUNCTION do_test ()\n"
                                                       "int\nmain (void)\n{\n  return do_test ();\n}\n"),
                     {"string/caller.c via do_test"}});
    expectRipple(cases);
}

// Shell calls a function by its name as a command's first word, without
// brackets: at a line's start, after `&&`, `||`, `;`, `|`, `then`, `do` or
// `$(`. The name as an argument (`complete -F _filedir`), a value, a comment or
// a string is no call. Ruby calls a method with or without brackets: its
// arguments after a space (`middle_fn 2`), a predicate's `?` closing its name.
TEST(CallForms, CallsWithoutBrackets) {
    std::vector<CallFormCase> cases;
    cases.push_back({"shell",
                     "_tilde",
                     ImpactTree()
                         .add("completion/bash_completion.sh", "_tilde()\n{\n    return 0\n}\n\n_filedir()\n{\n"
                                                               "    _tilde \"${cur-}\" || return\n"
                                                               "    local -a toks\n}\n")
                         .add("completion/bzip2.sh", "_bzip2()\n{\n    local cur prev\n    _filedir 'bz2'\n} &&\n"
                                                     "    complete -F _bzip2 bzip2\n")
                         .add("completion/lz4.sh", "_lz4()\n{\n    [[ $cur == -* ]] && return\n"
                                                   "    _count_args && _filedir\n}\n")
                         .add("completion/notes.sh", "# call _filedir here\necho \"_filedir is old\"\n"
                                                     "complete -F _filedir foo\nf=_filedir\n")
                         .add("completion/xz.sh", "_xz()\n{\n    if [[ $cur ]]; then _filedir; fi\n"
                                                  "    local files=$(_filedir -d)\n}\n"),
                     {"completion/bzip2.sh via _filedir", "completion/lz4.sh via _filedir",
                      "completion/xz.sh via _filedir"}});
    cases.push_back({"Ruby",
                     "seedfn",
                     ImpactTree()
                         .add("lib/call_args.rb", "middle_fn 2\n")
                         .add("lib/call_parens.rb", "x = middle_fn(2)\n")
                         .add("lib/check.rb", "def ready(job)\n  return false unless job.done?\n  true\nend\n")
                         .add("lib/mention.rb", "# middle_fn 2\nputs \"middle_fn 2\"\nx = :middle_fn\n")
                         .add("lib/middle.rb", "def middle_fn(n)\n  seedfn + n\nend\n\n"
                                               "def done?\n  seedfn > 0\nend\n")
                         .add("lib/operand.rb", "middle_fn = 3\nputs middle_fn + 1\n")
                         .add("lib/seed.rb", "def seedfn\n  1\nend\n"),
                     {"lib/call_args.rb via middle_fn", "lib/call_parens.rb via middle_fn", "lib/check.rb via done?"}});
    expectRipple(cases);
}

}  // namespace
}  // namespace prask

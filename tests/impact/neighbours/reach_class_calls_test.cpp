#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/impact_tree.h"

namespace prask {
namespace {

using test::ImpactTree;

// Classes written to be mixed into one parser type their methods' `this` by
// an alias that joins them all (`type Mixed = ParserImpl & Engine &
// Recovery`, ParserImpl an import's name for Parser), so `this.f(` in one
// calls another's method: known through the alias, the file that declares
// it read where the unit's own file imports it; a use of the seed so is
// one. Where the class is mixed so, a receiver typed by a type never read
// may call it: kept, after the known callers. A class's own untyped
// `this.f(` calls its own method of the name.
TEST(ReachClassCalls, ReceiversTypedByAnAliasOfMixedClasses) {
    const ImpactTree tree = ImpactTree()
        .add("src/api.ts", "import { Mixed } from \"./traits.js\";\n\nexport class Api {\n"
                           "  RESET(this: Mixed): number {\n    return this.resetState();\n  }\n\n"
                           "  SYNC(this: Mixed): number {\n    return this.recover();\n  }\n}\n")
        .add("src/engine.ts", "import { Mixed } from \"./traits.js\";\nimport { reportError } from \"./errors.js\";\n\n"
                              "export class Engine {\n  consumeError(\n    this: Mixed,\n    kind: number,\n  ): number {\n"
                              "    return reportError(kind);\n  }\n}\n")
        .add("src/errors.ts", "export function reportError(kind: number): number {\n  return kind;\n}\n")
        .add("src/other.ts", "export class Other {\n  consumeError(kind: number): number {\n    return kind;\n  }\n\n"
                             "  run(): number {\n    return this.consumeError(2);\n  }\n}\n")
        .add("src/parser.ts", "import { Mixed } from \"./traits.js\";\nimport { reportError } from \"./errors.js\";\n\n"
                              "export class Parser {\n  resetState(this: Mixed): number {\n"
                              "    return reportError(0);\n  }\n}\n")
        .add("src/plugin.ts", "import { Host } from \"host-lib\";\n\n"
                              "export function install(this: Host): number {\n  return this.resetState();\n}\n")
        .add("src/recovery.ts", "import { Mixed } from \"./traits.js\";\n\nexport class Recovery {\n"
                                "  recover(this: Mixed): number {\n    const after = `${this.kind}`;\n"
                                "    return this.consumeError(after.length);\n  }\n}\n")
        .add("src/traits.ts", "import { Engine } from \"./engine.js\";\nimport { Parser as ParserImpl } from \"./parser.js\";\n"
                              "import { Recovery } from \"./recovery.js\";\n\n"
                              "export type Mixed = ParserImpl &\n  Engine &\n  Recovery;\n");
    EXPECT_EQ(tree.ripple("reportError"),
              (std::vector<std::string>{"src/api.ts via resetState", "src/recovery.ts via consumeError",
                                        "src/plugin.ts via resetState"}));
    // A use of a method through the alias reaches it, so its unit is followed;
    // the namesake's own `this.consumeError(` is no use of Engine's.
    EXPECT_EQ(tree.ripple("consumeError"), (std::vector<std::string>{"src/api.ts via recover"}));
}

// Where methods are never called bare, a class's method of a name leaves a
// bare call of that name in its file to the function its import binds
// (`validateRules(rules)` inside the method `validateRules(rules) {`); a
// file's own function of the name is what its bare calls reach.
TEST(ReachClassCalls, BareCallBesideAMethodOfTheName) {
    const ImpactTree tree = ImpactTree()
        .add("src/checks.ts", "import { report } from \"./report.js\";\n\n"
                              "export function validateRules(rules: number[]): number {\n"
                              "  return report(rules.length);\n}\n")
        .add("src/own.ts", "function validateRules(rules: number[]): number {\n  return rules.length;\n}\n\n"
                           "export function check(): number {\n  return validateRules([]);\n}\n")
        .add("src/report.ts", "export function report(n: number): number {\n  return n;\n}\n")
        .add("src/strategy.ts", "import { validateRules } from \"./checks.js\";\n\nexport class Strategy {\n"
                                "  validateRules(rules: number[]): number {\n    return validateRules(rules);\n  }\n}\n");
    EXPECT_EQ(tree.ripple("report"), (std::vector<std::string>{"src/strategy.ts via validateRules"}));
}

// An ES module's function that it exports nowhere is its own: another file
// cannot name it, and a call through a value that holds it (`action.make_(`,
// action an object the module made, passed on by a barrel) is that value's
// member's. A function exported by a list (`export { listed }`) is called
// through its import.
TEST(ReachClassCalls, FunctionsAModuleExportsNowhere) {
    const ImpactTree tree = ImpactTree()
        .add("src/action.ts", "import { Annotation } from \"./annotation.js\";\nimport { describe } from \"./describe.js\";\n\n"
                              "export const action: Annotation = { make_ };\n\n"
                              "function make_(this: Annotation, adm: number): number {\n  return describe(adm);\n}\n")
        .add("src/annotation.ts", "export type Annotation = {\n  make_(adm: number): number\n}\n")
        .add("src/auto.ts", "import { action } from \"./internal.js\";\n\n"
                            "export function make(adm: number): number {\n  return action.make_(adm);\n}\n")
        .add("src/describe.ts", "export function describe(n: number): number {\n  return n;\n}\n")
        .add("src/internal.ts", "export * from \"./action.js\";\nexport * from \"./list.js\";\n")
        .add("src/list.ts", "import { describe } from \"./describe.js\";\n\n"
                            "function listed(n: number): number {\n  return describe(n);\n}\n\nexport { listed };\n")
        .add("src/use_list.ts", "import { listed } from \"./internal.js\";\n\n"
                                "export function run(): number {\n  return listed(1);\n}\n");
    EXPECT_EQ(tree.ripple("describe"), (std::vector<std::string>{"src/use_list.ts via listed"}));
}

}  // namespace
}  // namespace prask

// Which body seeds the dependency scan: a function's, never the function
// around a local that shares the seed's name; a head whose line before its
// '{' holds a lock annotation, or whose first lines a conditional splits, is
// a function's head all the same; an overload signature ends at its ';' (a
// brace in its return type is a type, no body). When more names than the 24
// rows have definitions, the calls of the seed file's own functions are kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/impact_tree.h"

namespace prask::test {
namespace {

// A local of another function (`boolean failed = false;` in decode) is no
// seed while an interface declares `failed`, and lends no body.
TEST(SeedBody, LocalIsNoSeedAndLendsNoBody) {
    const ImpactTree tree{
          {"ssl/RSAKeyExchange.java",
           "final class RSAKeyExchange {\n"
           "    static byte[] decode(byte[] encrypted) {\n"
           "        boolean failed = false;\n"
           "        try {\n"
           "            return generate(encrypted);\n"
           "        } catch (Exception e) {\n"
           "            failed = true;\n"
           "        }\n"
           "        return null;\n"
           "    }\n"
           "\n"
           "    static byte[] generate(byte[] e) {\n"
           "        return e;\n"
           "    }\n"
           "}\n"},
          {"nio/CompletionHandler.java",
           "public interface CompletionHandler<V, A> {\n"
           "    void failed(Throwable exc, A attachment);\n"
           "}\n"},
    };
    const ImpactTree::Found found = tree.analyze("failed");
    EXPECT_EQ(found.seeds, std::vector<std::string>{"nio/CompletionHandler.java:2"});
    EXPECT_EQ(found.dependencies, std::vector<std::string>{});

    // A destructuring inside a method's block binds there, even where the
    // method's name (`do`) hides its body from the units.
    const ImpactTree scripts{
          {"src/Notification.ts",
           "export class Notification<T> {\n"
           "  do(next: (value: T) => void, failed?: (err: any) => void): void {\n"
           "    const { kind, value, error } = this;\n"
           "    return kind === 'N' ? next(value) : failed?.(error);\n"
           "  }\n"
           "}\n"},
          {"src/Subscriber.ts",
           "export class Subscriber {\n"
           "  error(err?: any): void {\n"
           "    this.stop();\n"
           "  }\n"
           "}\n"},
    };
    EXPECT_EQ(scripts.analyze("error").seeds, std::vector<std::string>{"src/Subscriber.ts:2"});

    // A function nested in another's body heads a unit of its own: its body seeds the scan.
    const ImpactTree nested{
          {"lib/polyfills.js",
           "function patch (fs) {\n"
           "  fs.chmod = chmodFix(fs.chmod)\n"
           "\n"
           "  function chmodFix (orig) {\n"
           "    return chownErOk(orig)\n"
           "  }\n"
           "\n"
           "  function chownErOk (er) {\n"
           "    return er\n"
           "  }\n"
           "}\n"},
    };
    EXPECT_EQ(nested.analyze("chmodFix").dependencies, std::vector<std::string>{"chownErOk lib/polyfills.js:8"});
}

TEST(SeedBody, HeadsWithAnnotationsAndConditionalsOpenTheirBodies) {
    struct Case {
        std::string_view shows;
        ImpactTree tree;
        std::string_view symbol;
        std::string first_seed;
        std::vector<std::string> rows;
    };
    const std::vector<Case> cases = {
        {"a lock annotation between ')' and '{'",
         {
          {"kernel/futex/core.c",
           "struct futex_hash_bucket *futex_q_lock(struct futex_q *q)\n"
           "\t__acquires(&hb->lock)\n"
           "{\n"
           "\tstruct futex_hash_bucket *hb = hash_futex(&q->key);\n"
           "\treturn hb;\n"
           "}\n"
           "\n"
           "static struct futex_hash_bucket *hash_futex(union futex_key *key)\n"
           "{\n"
           "\treturn 0;\n"
           "}\n"},
         },
         "futex_q_lock", "kernel/futex/core.c:1", {"hash_futex kernel/futex/core.c:8"}},
        {"a head split by #ifdef and #else",
         {
          {"mm/oom.c",
           "#ifdef CONFIG_MMU\n"
           "static void queue_reap(struct task_struct *tsk, int delay)\n"
           "#else\n"
           "static void queue_reap(struct task_struct *tsk)\n"
           "#endif\n"
           "{\n"
           "\twake_reaper(tsk);\n"
           "}\n"
           "\n"
           "static void wake_reaper(struct task_struct *tsk)\n"
           "{\n"
           "}\n"},
         },
         "queue_reap", "mm/oom.c:2", {"wake_reaper mm/oom.c:10"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shows);
        const ImpactTree::Found found = c.tree.analyze(c.symbol);
        EXPECT_EQ(found.seeds.empty() ? "" : found.seeds.front(), c.first_seed);
        EXPECT_EQ(found.dependencies, c.rows);
    }
}

// The overloads' return type `Observable<{ [K in keyof T]: ... }>;` holds a
// brace: the unit is the overloads with the implementation, its rows the
// types the signatures name and the body's calls.
TEST(SeedBody, OverloadSignaturesEndAtTheirSemicolon) {
    expectRows({
        {"typescript overload signatures end at their semicolon",
         {
          {"package.json",
           "{}\n"},
          {"src/types.ts",
           "export type ObservableInput<T> = T[];\n"
           "export type ObservedValueOf<O> = O;\n"},
          {"src/combineLatest.ts",
           "import { ObservableInput, ObservedValueOf } from './types';\n"
           "\n"
           "export function combineLatest(sources: []): Observable<never>;\n"
           "export function combineLatest<T extends Record<string, ObservableInput<any>>>(\n"
           "  sourcesObject: T\n"
           "): Observable<{ [K in keyof T]: ObservedValueOf<T[K]> }>;\n"
           "\n"
           "export function combineLatest(...args: any[]): Observable<any> {\n"
           "  const { args: observables, keys } = argsArrayOrObject(args);\n"
           "  return fromArray(observables, keys);\n"
           "}\n"
           "\n"
           "function argsArrayOrObject(args: any[]) {\n"
           "  return { args, keys: null };\n"
           "}\n"
           "\n"
           "function fromArray(a: any[], k: any) {\n"
           "  return a;\n"
           "}\n"
           "\n"
           "class Observable<T> {\n"
           "}\n"},
         },
         "combineLatest",
         {"Observable src/combineLatest.ts:21", "ObservableInput src/types.ts:1", "ObservedValueOf src/types.ts:2",
          "argsArrayOrObject src/combineLatest.ts:13", "fromArray src/combineLatest.ts:17"}},
    });
}

// 26 struct types declared before three calls of the file's own functions:
// 29 names with a definition, of which the rows keep 24, the calls among them
// (`own_c` passed before it is called too).
TEST(SeedBody, RowCapKeepsTheOwnFilesCalls) {
    std::string types, seed = "#include \"types.h\"\n\nint seed(void)\n{\n";
    for (int i = 1; i <= 26; ++i) {
        const std::string name = (i < 10 ? "t0" : "t") + std::to_string(i);
        types += "struct " + name + " {\n\tint n;\n};\n";
        seed += "\tstruct " + name + " *p" + name + " = 0;\n";
    }
    seed += "\treturn own_a() + own_b(own_c) + own_c();\n}\n\n";
    for (const char* own : {"own_a", "own_b", "own_c"}) {
        seed += std::string("int ") + own + "(void)\n{\n\treturn 0;\n}\n\n";
    }
    const ImpactTree::Found found = ImpactTree{{"lib/types.h", types}, {"lib/seed.c", seed}}.analyze("seed");
    EXPECT_EQ(found.dependencies_found, 29u);
    ASSERT_EQ(found.dependencies.size(), 24u);
    for (const std::string own : {"own_a lib/seed.c:34", "own_b lib/seed.c:39", "own_c lib/seed.c:44"}) {
        EXPECT_NE(std::ranges::find(found.dependencies, own), found.dependencies.end()) << own;
    }
}

}  // namespace
}  // namespace prask::test

/*
 * Runs short snippets in several languages through three queries: the type a name is declared
 * with, whether an offset lies in a given type's block, and which record surrounds an offset. The
 * snippets are string literals, and a path such as "a.go" serves only to pick the language
 * profile. The tests share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "impact/dependencies/declared_types.h"

namespace prask {
namespace {

// "T" for a type of the tree's own, "foreign" for one with no members here, "" for none.
std::string typeOf(std::string_view masked, std::string_view name, std::string_view path) {
    const DeclaredType type = declaredTypeOf(masked, name, profileOf(path));
    // The foreign flag is tested first, so a foreign type's own name never shows up in a failure
    // message.
    return type.foreign ? "foreign" : std::string(type.name);
}

TEST(DeclaredTypes, TheFirstOccurrenceDeclaresTheType) {
    struct Case {
        std::string_view masked, name, path, type;
    };
    // In the first row `req` occurs twice, and the parameter decides, not the later `req->n`. Type
    // arguments are dropped: `Map<String, Item>` gives Map.
    const Case cases[] = {
        {"static struct afs_read *afs_get(struct afs_read *req)\n{\n\treq->n = 1;\n", "req", "a.c", "afs_read"},
        {"void f(Map<String, Item> byName) {", "byName", "A.java", "Map"},
        {"int f(char *s) {", "s", "a.c", "foreign"},
        {"return q->n;", "q", "a.c", ""},  // a use
        {"f(void *closure)\n{\n\tstruct dl_init_args *args = closure;\n", "args", "a.c", "dl_init_args"},
        {"Queue q = new Queue();", "q", "A.java", "Queue"},
        {"func (ctx *traceContext) emit(w io.Writer) {", "ctx", "a.go", "traceContext"},
        {"func emit(w io.Writer) {", "w", "a.go", "foreign"},
        {"\tq := &Queue{n: 1}\n", "q", "a.go", "Queue"},
        {"\tz := new(big.Int)\n", "z", "a.go", "foreign"},
        {"\tn := count(x)\n", "n", "a.go", ""},  // a call's value
        {"    let s = Semaphore::new(0);\n", "s", "a.rs", "Semaphore"},
        {"fn f(q: &mut Queue) {", "q", "a.rs", "Queue"},
        {"function f(source: Observable<T>, n: number) {", "source", "a.ts", "Observable"},
        {"function f(source: Observable<T>, n: number) {", "n", "a.ts", "foreign"},
        {"  const s = new Subscriber(x);\n", "s", "a.ts", "Subscriber"},
    };
    for (const Case& c : cases) EXPECT_EQ(typeOf(c.masked, c.name, c.path), c.type) << c.masked;
}

// A member is its type's when the block around it (out of nameless records)
// names the type, its typedef's closing line does, or its Go receiver does.
TEST(DeclaredTypes, BlocksOfAType) {
    // The trailing numbers are the 1-based lines that lineStart takes, so a line inserted here
    // shifts every check below it.
    const std::string_view masked =
        "struct afs_addr_list {\n"   // 1
        "\tint usage;\n"             // 2
        "};\n"                       // 3
        "struct afs_read\n"          // 4
        "{\n"                        // 5
        "\tunion {\n"                // 6
        "\t\tint usage;\n"           // 7
        "\t};\n"                     // 8
        "};\n"                       // 9
        "typedef struct {\n"         // 10
        "\tint nelem;\n"             // 11
        "} re_node_set;\n"           // 12
        "func (r *rtype) Name() {\n" // 13
        "}\n";
    const TypeBlocks blocks(masked);
    // Steps past line - 1 newlines: lineStart(1) is 0 and lineStart(2) is 23, just after the 22
    // characters of the first line and its newline. The line must exist, since a failed find gives
    // npos and adding 1 wraps back to 0.
    auto lineStart = [&](int line) {
        size_t at = 0;
        for (int i = 1; i < line; ++i) at = masked.find('\n', at) + 1;
        return at;
    };
    EXPECT_FALSE(blocks.inBlockOf(lineStart(2), "afs_read"));
    EXPECT_TRUE(blocks.inBlockOf(lineStart(2), "afs_addr_list"));
    EXPECT_TRUE(blocks.inBlockOf(lineStart(7), "afs_read"));
    EXPECT_TRUE(blocks.inBlockOf(lineStart(11), "re_node_set"));
    // This offset is the start of the head itself, before its opening brace.
    EXPECT_TRUE(blocks.inBlockOf(lineStart(13), "rtype"));
    EXPECT_FALSE(blocks.inBlockOf(lineStart(13), "Value"));
}

// `this` and `self` name the record around the seed: a class with its base,
// the type a Rust implementation is for.
TEST(DeclaredTypes, TheRecordAroundTheSeed) {
    struct Case {
        std::string_view masked, path, name, base;
    };
    // The trait in `impl fmt::Display for Queue` is neither name nor base, and a plain function
    // leaves both empty.
    const Case cases[] = {
        {"export class TestScheduler extends VirtualTimeScheduler {\n  run() {\n    x\n  }\n}\n", "a.ts",
         "TestScheduler", "VirtualTimeScheduler"},
        {"impl<T: Ord> Queue<T> {\n    fn push(&mut self) {\n        x\n    }\n}\n", "a.rs", "Queue", ""},
        {"impl fmt::Display for Queue {\n    fn fmt(&self) {\n        x\n    }\n}\n", "a.rs", "Queue", ""},
        {"function f() {\n  x\n}\n", "a.js", "", ""},
    };
    for (const Case& c : cases) {
        // The last `x` marks the seed, which skips those in `export` and `extends`; a new row must
        // have none after it. The TypeBlocks temporary is gone before the checks run, so the
        // record must not point into it.
        const TypeBlocks::Record record =
            TypeBlocks(c.masked).recordAround(c.masked.rfind('x'), profileOf(c.path).record_heads);
        EXPECT_EQ(record.name, c.name) << c.masked;
        EXPECT_EQ(record.base, c.base) << c.masked;
    }
}

}  // namespace
}  // namespace prask

#include "impact/reach/unit_scope.h"

#include <gtest/gtest.h>

#include <string_view>

#include "common/bytes.h"
#include "impact/languages/language_profile.h"
#include "impact/units/enclosing_unit.h"

namespace prask {
namespace {

// A method's class is its block's, whether the class head stands on one line
// or runs over several (its type parameters one a line, a default's '='
// among them, `> extends Base {` closing them), in TypeScript and in Rust.
TEST(UnitScope, MethodsOfAClassWhoseHeadRunsOverLines) {
    struct Case {
        std::string_view path;
        std::string_view body;
        std::string_view owner;
    };
    const Case cases[] = {
        {"query.ts", "export class Query<TData = unknown> extends Removable {\n  setOptions(o: T): void {\n  }\n}\n",
         "Query"},
        {"query.ts",
         "export class Query<\n"
         "  TQueryFnData = unknown,\n"
         "  TData = InfiniteData<TQueryFnData>,\n"
         "  TQueryKey extends QueryKey = QueryKey,\n"
         "> extends Removable {\n"
         "  setOptions(o: T): void {\n"
         "  }\n"
         "}\n",
         "Query"},
        {"observer.ts",
         "export class Observer<\n"
         "  TData = unknown,\n"
         "> extends Subscribable<\n"
         "  TData,\n"
         "  (result: TData) => void\n"
         "> {\n"
         "  setOptions(o: T): void {\n"
         "  }\n"
         "}\n",
         "Observer"},
        {"pool.rs",
         "impl<\n"
         "    T: Clone,\n"
         "> Pool<T> for Shared<T> {\n"
         "    fn setOptions(&self) {\n"
         "    }\n"
         "}\n",
         "Shared"},
    };
    for (const Case& c : cases) {
        const LanguageProfile& language = profileOf(c.path);
        Result<EnclosingUnits> units = EnclosingUnits::build(c.body, {}, language);
        ASSERT_TRUE(units.has_value());
        const size_t start = c.body.rfind('\n', c.body.find("setOptions")) + 1;
        const std::string_view head = trimBlanks(c.body.substr(start, c.body.find('{', start) - start));
        const UnitScope scope =
            unitScopeOf(c.body, start, head, "setOptions", units->blockHead(start), c.path, language);
        EXPECT_TRUE(scope.member) << c.body;
        EXPECT_EQ(scope.owner, c.owner) << c.body;
        EXPECT_FALSE(scope.in_block) << c.body;
    }
}

}  // namespace
}  // namespace prask

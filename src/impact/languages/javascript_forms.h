// JavaScript's own statement forms: a destructuring declaration at file
// scope, `const { stat, open: openFile, ...rest } = fs.promises`, defines
// each name it binds (not a key before ':'); one whose value is a module
// (`= require('x')`) binds the module's members, which live there. And
// the forms that say who can call a function: one assigned to a member of
// a value's member (`inst._zod.check = (payload) => {`), and one a
// function declares for itself (`const check = (child) => {` in a body).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "impact/languages/definition_shape.h"
#include "impact/lexer/lexer.h"

namespace prask {

// The rating of a JavaScript statement (trimmed of leading blanks) that binds
// `name` by destructuring at file scope; none for any other statement, which
// the shared forms rate.
std::optional<DefinitionShape> rateJavaScriptStatement(std::string_view statement, std::string_view name,
                                                       bool in_body);

// The member of a value that the head `inst._zod.check = (payload) => {`
// assigns the function `name` to: `_zod`, the last link of a chain of two
// words or more. Empty where the head assigns no member, or assigns one of
// a module (`exports.a.f =`, `module.exports.f =`), of a class's prototype
// (`A.prototype.f =`) or of a single word (`obj.f =`, `this.f =`), which
// other rules read.
std::string_view assignedMemberHolder(std::string_view head, std::string_view name);

// Whether the head `const check = (child) => {` (or `let`, `var`,
// `function check(`) declares `name` for the function whose body, braces
// included, is `function_body` (`classes`: the class of each of its bytes),
// and nothing there passes the name on: every other mention of it in that
// body's code is a call (`check(x)`), none a value a caller elsewhere could
// reach it through (`return { check }`, `run(check)`).
bool keptInFunction(std::string_view head, std::string_view name, std::string_view function_body,
                    std::span<const SpanClass> classes);

}  // namespace prask

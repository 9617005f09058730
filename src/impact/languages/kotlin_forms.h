// Kotlin's own statement forms: a function's head written with its receiver
// (`fun String.trimLines(`, `private fun <T> List<T>.second(`, an extension
// on a nullable type `fun Foo?.orEmpty(`), or with an expression for a body
// (`fun area() = w * h`), or with no body at all (`external fun
// nativeSum(a: Int): Int`, a JNI function): each defines its name, which the
// shared forms miss after a '.' or with no '{' ahead. A primary
// constructor's `val` or `var` parameter defines a property (`class Log(val
// path: String) {`); a call with a trailing lambda or a `when` branch's
// condition (`require(ok) {`, `isEmpty(x) ->`) defines nothing.
#pragma once

#include <optional>
#include <string_view>

#include "impact/languages/definition_shape.h"

namespace prask {

// Whether the name leads the statement as a call with a block after it,
// which no language whose definitions lead with a word of their own reads
// as a definition: a trailing lambda or closure (`run {`, `synchronized(this)
// {`, `require(ok) {`), a base's constructor called on a class head's
// continued line (`JavaScriptObject(data), TypedArray {`), a `when` branch's
// condition (`isArrayish(o) -> "[...]"`). An enum's entry (`RED(0xFF0000),`)
// is none of them.
bool callsWithTrailingBlock(std::string_view statement, std::string_view name);

// The rating of a Kotlin statement (trimmed of leading blanks) that heads
// the function `name` after `fun`; none for any other statement, which the
// shared forms rate.
std::optional<DefinitionShape> rateKotlinStatement(std::string_view statement, std::string_view name, bool in_body);

}  // namespace prask

// A function written as an argument of a call: an arrow function or a
// function expression passed to it (`return operate((source, subscriber) => {`,
// `.on('end', function () {`). Its body belongs to the function around the
// call, which is the unit its lines are in; only a callback that no unit
// holds (a test's `describe('x', () => {`) is a unit of its own, named after
// the call.
#pragma once

#include <string_view>

namespace prask {

// Whether a brace block's header (trimmed, without its '{') ends in a
// function that stands inside a parenthesis the header leaves open: it ends
// with "=>", or its last `function` word opens the function.
bool isCallbackHeader(std::string_view header);

}  // namespace prask

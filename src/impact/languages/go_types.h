// The type Go code declares a name with, read from the text around a use:
// the receiver and parameters of the function it stands in (`func (z nat)
// norm()`, `func f(w io.Writer, a, b *Int)`), the locals declared above it
// in that function (`var t T`, `t := new(T)`, `t := &T{`, `t := T{`), the
// file's variables (`var cache T`); and a value's field (`m.read`) by the
// file's struct that declares it (`\tread atomic.Value`).
#pragma once

#include <cstddef>
#include <string_view>

namespace prask {

// The named type of `name` (a word, or a field after its value: `m.read`)
// in the function around `at` (`big.Int` of `*big.Int`, `T` of `[]T`);
// empty when the text declares none.
std::string_view goDeclaredType(std::string_view body, size_t at, std::string_view name);

}  // namespace prask

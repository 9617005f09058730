// The type Go code declares a name with, read from the text around a use:
// the receiver and parameters of the function it stands in (`func (z nat)
// norm()`, `func f(w io.Writer, a, b *Int)`), the locals declared above it
// in that function (`var t T`, `t := new(T)`, `t := &T{`, `t := T{`), the
// file's variables (`var cache T`); and a value's field (`m.read`) by the
// file's struct that declares it (`\tread atomic.Value`). A value a call
// made (`c := NewConfig()`, `s, err := pkg.NewScanner(r)`) is typed by that
// call, written with its '(' (`NewConfig(`, `pkg.NewScanner(`): its maker's
// first result, which another file declares. And the first results of the
// functions a file declares (`func NewConfig() *Config`: Config).
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

// The named type of `name` (a word, or a field after its value: `m.read`)
// in the function around `at` (`big.Int` of `*big.Int`, `T` of `[]T`);
// the call that made it (`NewT(`); empty when the text declares none.
std::string_view goDeclaredType(std::string_view body, size_t at, std::string_view name);

// The functions that `body` declares at its lines' starts, each with the
// named type of its first result (`func New(name string) *Template`: New,
// Template; `func Open() (f *File, err error)`: Open, File), its methods so
// too (`func (p *Package) Printer() *comment.Printer`), its variables with
// their types (`var table = policyTable{`), and the types its structs embed
// (`type Storage struct {\n\tObjectStorage`).
void goFunctionResults(std::string_view body, std::vector<FunctionResult>& out);

}  // namespace prask

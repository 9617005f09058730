// Whether a file calls a unit, as the second hop asks: an occurrence of the
// unit's name in code (no comment or string) in the language's call form
// that is no definition, prototype or declaration of it (`int f(int);`,
// `def f(x):`, `func (r *T) f() {`, a method `f(x) {`, `#define f(x)`).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"
#include "impact/reach/file_imports.h"
#include "impact/reach/name_qualifier.h"

namespace prask {

// Whether the text before a name on its line (the name followed by '(')
// makes the line the name's definition or declaration: every word left
// once a trailing qualifier (`ns::`, `self.`) and bracketed groups are set
// aside is a declaration keyword (`def`, `func`, `static`, `async`, ...),
// or, where declarations write the type first, the words read as a return
// type. Statement words (`return`, `else`, `new`, ...) make it a call.
bool declaresBeforeName(std::string_view prefix, const LanguageProfile& language);

// The calls of `name` in `body`: each occurrence in code, as a whole word,
// that the language's call form makes a call (`name (`, with optional white
// space, Unicode's too; shell's command word; Ruby's `name 2`, `job.done?`)
// and that is no definition or declaration of it, with what qualifies it.
// With nothing before the name, a parameter list followed by '{' on the same
// line defines a method; in C and C++ a name at the line's start or qualified
// (`Class::name`) whose body follows, its brace on the same line or the next
// (a comment between), defines a function, and a return type may stand on
// the line above (GNU style, a class's members); in shell `name ()` with a
// body; the language's function word right before the name defines it
// (`return function dispatch (`, `def done?`), and a C `static` prototype
// declares the file's own. Only the occurrences are lexed to, and only in
// files the caller's screen found a call pattern in.
struct NameCalls {
    bool defines = false;  // the file defines (or declares `static`) a unit of the name: its bare calls are its own
    // One of them is no method called on a receiver (Go's `func (r *T) name(`
    // is, and so is a class's `name(x) {` where methods are never called
    // bare: it leaves bare calls to the package's or an import's function).
    bool defines_free = false;
    // The file defines such a method of the name: where methods name a
    // receiver before their name (Go's `func (l *Logger) WithField(`), its
    // calls on a value may be its own.
    bool defines_method = false;
    uint32_t definitions = 0;  // the units of the name with their parameters the file defines (no prototype)
    std::vector<NameQualifier> calls;
};
NameCalls callsOf(std::string_view body, std::string_view name, const LanguageProfile& language);

// Whether a call may reach another file's unit: a file that defines its own
// unit of the name calls that one, but through its parent (`super.name(`), a
// field of the receiver (`this.#query.name(`), a
// type's or a namespace's name (`Other::name(`, `Other.name(`), an import's
// (`syscall.Readlink(`), a name whose type its function declares
// (`z.norm()` of `func (z nat)`) or a value a call made (`p.Printer().Text(`).
bool reachesOtherFiles(const NameQualifier& call, bool defines, const FileImports* imports);

// Whether `body` holds a call of `name` that may reach another file's unit
// (callsOf, reachesOtherFiles), its imports unread.
bool holdsCall(std::string_view body, std::string_view name, const LanguageProfile& language);

}  // namespace prask

// This room, reach/, tells which files can refer to a definition: from the
// definition, who owns it and whether its file or class keeps it; from a
// file, what its import lines bind and load; from a use of a name, what
// stands before it. Without types: a file is known to reach a unit, may, or
// cannot, by the rules its language's profile lists.
//
// What stands before a name in code: nothing (a bare name), the word a class
// calls its own members through (`this.`, `self.`, `$this->`), a word or a
// chain of words (`pkg.`, `os.path.`, `Class::`), or a value (`f().`,
// `a[i].`, `$obj->`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

enum class QualifierKind : uint8_t { Bare, Receiver, Word, Value };

struct NameQualifier {
    QualifierKind kind = QualifierKind::Bare;
    std::string_view word;  // Word: the words before the name, `a.b` of `a.b.f(`, `Class` of `Class::f(`
    bool scope = false;     // Word: written with `::`, a type's or a namespace's, no value's
    // Word: the type its function declares it with, where the language reads
    // one; or the call that made it, '(' included (`NewConfig(`), as for a
    // Value that is a chain's first call (`template.New("x").`). Receiver:
    // the parent class, where the class's head names it (`extends B`); else
    // the type its function writes for it (TypeScript's `this: Mixed`).
    std::string_view type;
    bool parent = false;    // Receiver: the parent class's (`super.`, `parent::`)
    bool call_result = false;  // Value: what a call returned (`f().`, `a.b(x).`), no bracketed expression's
    bool receiver_field = false;  // Value: a field of the receiver (`this.pool.`, `this.#query.`)
    // Value: the member right before the name, where the value's chain has
    // one, a field of it (`_zod` of `f()._zod.check(`, `PrivateKey` of
    // `keys[0].PrivateKey.`); empty where the name follows the value.
    std::string_view field{};

    // The chain's last word (`C` of `a.b.C`).
    std::string_view lastWord() const;
    // The last word starts upper-case and holds a lower-case letter: a type's name (`Cipher`, not `LOG`).
    bool namesType() const;
};

// What stands before the name at `at` of `body`: a member access's '.',
// `?.`, `&.`, `->` or `::` with the words or the value before it, blanks and
// line breaks between them passed over; a bare name otherwise. A receiver
// is a single word of the language's receiver words (`$this` read as `this`).
NameQualifier qualifierBefore(std::string_view body, size_t at, const LanguageProfile& language);

}  // namespace prask

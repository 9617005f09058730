// Whether a use of a name in one file can reach a definition of that name in
// another: known to (the file imports the definer, names its class, lies in
// its package), may (nothing says, nothing forbids), or cannot (a C
// `static` of another file, another package's bare name, a private member, a
// method called bare where methods never are).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "impact/languages/language_profile.h"
#include "impact/reach/file_imports.h"
#include "impact/reach/joined_types.h"
#include "impact/reach/name_qualifier.h"
#include "impact/reach/package_makers.h"
#include "impact/report/dependent_ranking.h"

namespace prask {

enum class Reachability : uint8_t { Known = 0, May = 1, Cannot = 2 };

// A definition: its file, its name and its scope; what its file's lines load.
struct DefinitionPlace {
    std::string_view path;
    std::string_view name;
    UnitScope scope;
    const FileImports* imports = nullptr;  // none: it loads nothing
    // What the functions of its package make; none: unknown, so a value a
    // call made has no type the judgement reads.
    const PackageMakers* makers = nullptr;
    // The import path of its folder, where a module file names it (Go's
    // `example.com/shop/cart`); empty: the folder alone tells.
    std::string_view package{};
    // The files that pass its name on (`export { f } from './m'`): an import
    // of one binds the name to it.
    std::span<const std::string_view> passed_by{};
    // The files that pass its whole file on under a name, with the name
    // (`export * as util from './util'`: util, that file): an import of the
    // name from one binds the definer's module.
    std::span<const std::pair<std::string_view, std::string_view>> passed_as{};
    // The import paths by which its package's own files name its file or a
    // file that passes its name on (`zod/v4/core`).
    std::span<const std::string> own_names{};
    // The aliases its class is joined into, as its file's functions type
    // their receiver (`this: MixedInParser`), each with whether it joins the
    // class; none that joins it: a receiver typed by another type calls
    // another class's method.
    std::span<const JoinedAlias> joins{};
    // A method its file defines once, in one class alone: a value of a
    // module that binds its file calls this one.
    bool sole_method = false;
};

// A file that uses the name: its path, what its lines load and bind, and its
// text, read only for whether it names the definition's class.
struct UsePlace {
    std::string_view path;
    const FileImports* imports = nullptr;
    std::string_view body;  // empty: the imports tell whether it may name a class (none: every class)
    // What the file's own functions and methods make; none: unread.
    const PackageMakers* makers = nullptr;
    // What the package an import name of the file binds makes (Go's `ast` of
    // `ast.FootnoteList`); none: other packages are unread.
    const std::function<const PackageMakers*(std::string_view name)>* packages = nullptr;
    // The file defines a unit of the name itself (a class of its own with the method).
    bool defines_name = false;
    // Where set, the memo of whether the file names the type of the one
    // definition it is asked about (a Go method's owner), which every call
    // of the file asks again.
    std::optional<bool>* names_owner = nullptr;
};

// The reach of a use qualified by `qualifier` to `definition`, by the rules
// of `language`, the definition's.
Reachability reachOf(const DefinitionPlace& definition, const UsePlace& use, const NameQualifier& qualifier,
                     const LanguageProfile& language);

// Whether a Go method's call on a value of another declared type than the
// method's may be known once the structs of the caller's package, or of the
// package that declares the value's type, are read: that type may embed the
// method's (`var list *ast.FootnoteList`, `var d *Delimiter`).
bool typedByOtherPackage(const DefinitionPlace& definition, const UsePlace& use, const NameQualifier& qualifier);

}  // namespace prask

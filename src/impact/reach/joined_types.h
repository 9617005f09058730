// The aliases a class is joined into: where the methods of a class are
// written to be mixed into others, they type their receiver by an alias
// that joins the classes (`type MixedInParser = Parser & Recoverable`,
// `consume(this: MixedInParser) {`), so a call through that receiver, in
// any of the classes, may be any one's method.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "impact/reach/file_imports.h"

namespace prask {

// An alias as the functions of a class's file write it for their receiver:
// its name, the file that declares it, and whether it joins that class.
struct JoinedAlias {
    std::string name;
    std::string_view file;
    bool joins_owner = false;
};

// The names of the types a receiver's type joins (`A & ns.B<T>`: A, B).
std::vector<std::string_view> joinedNames(std::string_view type);

// The aliases the functions of the file at `paths[document]` write for
// their receiver, read where that file declares them or where its imports
// bind them (`imports`; none: its own file alone), with whether each joins
// the class `owner` (by its name, or by a name the alias's file binds to
// the class's file). Bodies are read with `body_of`, one at a time.
std::vector<JoinedAlias> joinedAliasesOf(uint32_t document, std::string_view owner, const FileImports* imports,
                                         std::span<const std::string_view> paths,
                                         const std::function<std::string_view(uint32_t document)>& body_of);

}  // namespace prask

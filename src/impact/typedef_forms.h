// C typedefs as definitions of the names they declare: `typedef T NAME;`,
// `typedef T (*NAME)(args);`, `typedef T NAME(args);`, `typedef T NAME[4];`,
// several declarators after commas, and the `} NAME;` that closes the body of
// a `typedef struct`, `union` or `enum`. The aliased type and the tag are
// names in use (a tag with its body, `typedef struct foo {`, is a type's head
// as anywhere else).
#pragma once

#include <cstddef>
#include <string_view>

namespace prask {

// Whether the name at [at, at + size) of `statement` (trimmed of leading
// blanks, comments blank) is a name its typedef declares: the statement opens
// with `typedef`, or with the '}' that closes a body whose head (`block_head`)
// opens with `typedef`.
bool isTypedefName(std::string_view statement, size_t at, size_t size, std::string_view block_head);

// Whether the statement opens with `typedef` or closes a typedef's body:
// no other name in it is defined by the statement.
bool isTypedefStatement(std::string_view statement, std::string_view block_head);

// `using NAME = ...`: the word before the name is `using` and '=' follows it.
bool isAliasDeclaration(std::string_view statement, size_t at, size_t size);

}  // namespace prask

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

// Where a statement stands among typedefs: the head of the block open where
// it starts (its closing `} NAME;` declares), and whether it continues the
// declarators of a typedef begun on an earlier line (`} A, *PA,` then
// `B, *PB;`; `typedef struct foo *` then `(*NAME)(args);`).
struct TypedefPlace {
    std::string_view block_head;
    bool continued = false;
};

// Whether the name at [at, at + size) of `statement` (trimmed of leading
// blanks, comments blank) is a name its typedef declares: the statement opens
// with `typedef`, or with the '}' that closes a body whose head opens with
// `typedef`, or continues such a statement's declarators.
bool isTypedefName(std::string_view statement, size_t at, size_t size, const TypedefPlace& place);

// Whether the statement opens with `typedef`, closes a typedef's body or
// continues its declarators.
bool isTypedefStatement(std::string_view statement, const TypedefPlace& place);

// Whether the text that starts at a statement's first byte opens a typedef:
// `typedef ...`, or a '}' whose block's head (`block_head`) opens with
// `typedef`.
bool opensTypedef(std::string_view text, std::string_view block_head);

// `using NAME = ...`: the word before the name is `using` and '=' follows it.
bool isAliasDeclaration(std::string_view statement, size_t at, size_t size);

}  // namespace prask

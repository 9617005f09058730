// Rust's literals that a '#' or a raw quote opens: raw strings (`r"C:\"`,
// `r#"a "quoted" word"#`, `br##"..."##`), which end at a quote followed by
// as many '#' as opened them and escape nothing, and attributes (`#[cfg(x)]`,
// `#![allow(y)]`), which may run over lines up to the ']' that closes their
// '['. `r#name` is a raw identifier, a name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace prask {

// Whether the byte at `position` (a '"' or a '#') follows a raw string's
// prefix: `r`, `br` or `cr` where a word starts.
bool followsRawPrefix(std::string_view text, uint64_t position);

// The last byte of the raw string whose '#' run or quote starts at
// `position` (after its prefix): the last '#' of its closing, or the text's
// last byte when it does not close; none when no quote follows the '#' run.
std::optional<uint64_t> rawStringEnd(std::string_view text, uint64_t position);

// The ']' that closes the attribute whose '#' is at `position` (`#[` or
// `#![`), brackets inside strings and `//` comments not counted; none when
// no '[' follows or it does not close within a bounded look-ahead, where a
// line comment is the safer reading.
std::optional<uint64_t> attributeEnd(std::string_view text, uint64_t position);

}  // namespace prask

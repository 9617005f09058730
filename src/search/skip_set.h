// Jumping over the bytes that cannot move an automaton away from its start
// state: the next byte at or after `from` that belongs to a skip set.
#pragma once

#include <cstdint>
#include <string_view>

#include "pattern/forms/byte_classes.h"
#include "search/substring.h"

namespace prask {

// A one-byte set is searched with memchr, a set of up to eight byte ranges 64
// and then 16 bytes at a time with vector range tests, any other set byte by
// byte against the bitmap. Nothing when no member follows.
Position skipToByteSet(const ByteSetPlan& set, std::string_view data, uint64_t from);

}  // namespace prask

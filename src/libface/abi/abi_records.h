// The records of the C interface as the C++ side sees them: prask.h itself,
// with its layout pinned, since every size and offset is part of the interface.
#pragma once

#include <cstddef>

#include "prask.h"

// Offsets are pinned besides the size because swapping two fields of equal width would leave the
// total at 32 and still break callers.
static_assert(sizeof(SearchOptions) == 32 && alignof(SearchOptions) == 8);
static_assert(offsetof(SearchOptions, size) == 0);
static_assert(offsetof(SearchOptions, flags) == 4);
static_assert(offsetof(SearchOptions, max_count) == 8);
static_assert(offsetof(SearchOptions, before_context) == 16);
static_assert(offsetof(SearchOptions, after_context) == 24);

// The last field starts at 56 and the record ends at 64, a multiple of its alignment, so Hits in
// an array follow each other without a gap.
static_assert(sizeof(Hit) == 64 && alignof(Hit) == 8);
static_assert(offsetof(Hit, path) == 0);
static_assert(offsetof(Hit, path_len) == 8);
static_assert(offsetof(Hit, line_number) == 16);
static_assert(offsetof(Hit, line) == 24);
static_assert(offsetof(Hit, line_len) == 32);
static_assert(offsetof(Hit, spans) == 40);
static_assert(offsetof(Hit, span_count) == 48);
static_assert(offsetof(Hit, is_context) == 56);

// A caller steps through Hit's spans by this size: span 2 begins at byte 64.
static_assert(sizeof(HitSpan) == 32 && alignof(HitSpan) == 8);
static_assert(offsetof(HitSpan, abs) == 0);
static_assert(offsetof(HitSpan, len) == 8);
static_assert(offsetof(HitSpan, start) == 16);
static_assert(offsetof(HitSpan, end) == 24);

// The first 32 bytes repeat the offsets of SearchOptions. abiSearchCollect compares the caller's
// size field with this total, so growing the record makes it refuse callers that still pass 72.
static_assert(sizeof(CollectOptions) == 72 && alignof(CollectOptions) == 8);
static_assert(offsetof(CollectOptions, size) == 0);
static_assert(offsetof(CollectOptions, flags) == 4);
static_assert(offsetof(CollectOptions, max_count) == 8);
static_assert(offsetof(CollectOptions, before_context) == 16);
static_assert(offsetof(CollectOptions, after_context) == 24);
static_assert(offsetof(CollectOptions, pattern) == 32);
static_assert(offsetof(CollectOptions, pattern_len) == 40);
static_assert(offsetof(CollectOptions, timeout_ns) == 48);
static_assert(offsetof(CollectOptions, max_hits) == 56);
static_assert(offsetof(CollectOptions, cancel) == 64);

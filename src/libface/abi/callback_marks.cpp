#include "libface/abi/callback_marks.h"

#include <algorithm>
#include <vector>

namespace prask::libface {
namespace {

// Innermost last; a callback may search other handles, so more than one.
thread_local std::vector<const EngineHandle*> marked;

}  // namespace

bool isInCallback(const EngineHandle* handle) { return std::ranges::find(marked, handle) != marked.end(); }

CallbackMark::CallbackMark(const EngineHandle* handle) : handle_(handle) { marked.push_back(handle); }

CallbackMark::~CallbackMark() {
    // Marks end in reverse order of their start: the innermost is the last.
    marked.pop_back();
}

}  // namespace prask::libface

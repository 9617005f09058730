// The dense byte DFA of a pattern with Unicode classes: an NFA over interned code point range sets, the code
// point space cut into classes that every set either holds or excludes whole, a DFA over those classes with one
// table for inner characters and one for the last, minimised and expanded into bytes.
#pragma once

#include <cstdint>
#include <optional>

#include "common/error.h"
#include "pattern/dfa/codepoint_dfa.h"
#include "pattern/forms/dfa_forms.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

inline constexpr uint32_t kMaxRangeSets = 512;
inline constexpr uint32_t kMaxCodePointClasses = 65535;

// Why no DFA was built.
enum class DfaDecline : uint8_t {
    Unsupported = 0,  // a byte class above ASCII, a word look, a text anchor
    Cap = 1,          // range sets, classes, states or the work budget
};

struct CodepointDfaOutcome {
    std::optional<DenseDfa> dfa;
    DfaDecline decline = DfaDecline::Cap;  // read when dfa is empty
};

// The DFA of the tree as a line matcher (unanchored unless the pattern anchors itself; with dead_ends_search
// the search stops at the dead state). Declines are results; the only error is OutOfMemory.
Result<CodepointDfaOutcome> buildCodepointDfa(const SyntaxNode* root, bool dead_ends_search, DfaBuildStats& stats);

}  // namespace prask

// The position program: a pattern of at most four branches, each a short list of ops over at most six byte
// classes, every consumed character one numbered position (at most 64), for a bit-parallel runner. Patterns
// outside that shape decline with a reason and use another strategy.
#pragma once

#include <array>
#include <cstdint>
#include <expected>

#include "pattern/forms/byte_set.h"
#include "pattern/syntax/syntax_tree.h"

namespace prask {

inline constexpr uint8_t kMaxPositionClasses = 6;
inline constexpr uint8_t kMaxPositionOps = 24;
inline constexpr uint8_t kMaxPositionBranches = 4;
inline constexpr uint8_t kMaxPositions = 64;
inline constexpr uint8_t kMaxFormulaNodes = 16;
inline constexpr uint8_t kFormulaNodeSlots = 40;
inline constexpr uint8_t kMaxRunCount = 32;

enum class PositionOpKind : uint8_t {
    Run = 0,
    OptionalRun = 1,
    Star = 2,
    Start = 3,
    End = 4,
    TextStart = 5,
    TextEnd = 6,
    WordBoundary = 7,
    NotWordBoundary = 8,
    WordStart = 9,
    WordEnd = 10,
    WordStartHalf = 11,
    WordEndHalf = 12,
};

struct PositionOp {
    PositionOpKind op = PositionOpKind::Run;
    uint8_t cls = 0;
    uint8_t count = 0;     // characters the op stands for; 0 for assertions
    uint8_t position = 0;  // the first position it occupies

    friend constexpr bool operator==(const PositionOp&, const PositionOp&) = default;
};

// Operands: 0-7 bit i set, 8-15 bit i - 8 clear, 16 false, 17 true, 18 + n the value of node n.
inline constexpr uint8_t kOperandFalse = 16;
inline constexpr uint8_t kOperandTrue = 17;
inline constexpr uint8_t kOperandNode = 18;

struct BitFormulaNode {
    uint8_t left = 0;
    uint8_t right = 0;
    uint8_t is_and = 0;
};

enum class ClassTestKind : uint8_t { Empty, Every, Byte, Range, TwoRanges, ThreeRanges, FourRanges, Formula };

// A class's membership as up to four byte ranges, or as a boolean formula over the bits of a byte.
struct ClassTest {
    std::array<BitFormulaNode, kFormulaNodeSlots> nodes{};
    uint8_t node_count = 0;
    uint8_t root = kOperandFalse;
    ClassTestKind kind = ClassTestKind::Empty;
    std::array<std::array<uint8_t, 2>, 4> ranges{};
};

struct PositionBranch {
    uint8_t first_op = 0;
    uint8_t op_count = 0;
};

struct PositionProgram {
    std::array<ByteSet, kMaxPositionClasses> classes{};
    std::array<ClassTest, kMaxPositionClasses> class_tests{};
    uint8_t class_count = 0;
    std::array<PositionOp, kMaxPositionOps> ops{};
    uint8_t op_count = 0;
    std::array<PositionBranch, kMaxPositionBranches> branches{};
    uint8_t branch_count = 0;
    uint8_t position_count = 0;
    bool newline_ok = false;
    bool unicode = false;
};

enum class PositionDecline : uint8_t {
    EmptyBranch = 1,
    NestedRepeat = 2,
    UnicodeClass = 3,
    UnicodeWord = 4,
    UnsupportedRepeat = 5,
    NestedAlternation = 6,
    NewlineClass = 7,
    TooBig = 8,
    Footprint = 9,  // the lowered program's tables would pass kMaxPositionFootprint
};

// newline_ok: classes may hold '\n' (multi-line search only).
std::expected<PositionProgram, PositionDecline> compilePositionProgram(const SyntaxNode* root, bool newline_ok,
                                                                       bool unicode);

// Bytes of the runner's tables for the program: a base, each class's test and each op's masks.
inline constexpr uint64_t kMaxPositionFootprint = 4096;
uint64_t positionFootprint(const PositionProgram& program);

// The deepest nesting of star and plus nodes, counted up to 2.
uint32_t repeatNestingDepth(const SyntaxNode* root);

}  // namespace prask

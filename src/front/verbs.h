// The static tables that describe the command line: verbs with their operands
// and flags, retired ("folded") verbs, and exit statuses. The front end, the
// help guide and the schema all read the same tables, so they never disagree.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "front/run_end.h"

namespace prask {

class IoLayer;

// A verb's run function. It gets the argument words after the verb word (every
// "--no-config" removed; for the implied verb the SYMBOL comes first). It
// writes its results in one piece, calls finishOutput, writes its run record,
// and returns Error::None; argument errors end the process itself (status 2);
// any other code is reported by the front end as "prask: <ErrorName>".
using VerbRun = Error (*)(IoLayer& io, std::span<const std::string_view> args);

struct OperandSpec {
    std::string_view name;
    std::string_view type;  // "string" or "string[]"
    std::string_view description;
    bool required;
};

enum class DefaultTag : uint8_t { None = 0, Integer = 1, Boolean = 3 };

struct FlagDefault {
    int64_t value = 0;  // the integer, or 0/1 for a boolean
    DefaultTag tag = DefaultTag::None;
};

struct FlagSpec {
    std::string_view name;
    std::string_view type;  // "int" or "bool"
    FlagDefault default_value;
    std::string_view description;
    uint64_t required = 0;  // only the low byte is read
};

struct VerbSpec {
    std::string_view name;
    std::string_view summary = {};           // one line: the question the verb answers
    std::string_view usage = {};             // after the verb name; lines split at "\n"
    std::string_view description = {};       // a few lines for the help guide
    std::string_view long_description = {};  // one paragraph for the schema
    std::span<const OperandSpec> operands = {};
    std::span<const FlagSpec> flags = {};
    VerbRun run = nullptr;
    uint8_t lifecycle = 0;      // bit 0: listed under "lifecycle" in the help guide
    uint8_t keep_eligible = 0;  // 1: answers may be kept by the resident daemon
    // The hints after a truncation note, naming this verb's own options;
    // none: the neutral ones.
    const OutputHints* hints = nullptr;
};

struct FoldedVerb {
    std::string_view name;
    std::string_view replacement;  // the command that now answers the question
    std::string_view reason;
    std::string_view tool;  // empty: "prask"
};

struct ExitStatusEntry {
    std::string_view text;
    uint64_t code;
};

struct VerbTable {
    std::span<const VerbSpec> verbs;
    std::span<const FoldedVerb> folded;
    std::span<const ExitStatusEntry> exit_statuses;
};

// The verb word of a run whose first word is no verb, no folded verb and no
// flag: that word is its SYMBOL.
inline constexpr std::string_view kImpliedVerb = "prask";

// Exact byte equality of the name, in table order; nullptr when absent.
const VerbSpec* findVerb(const VerbTable& table, std::string_view name);
const FoldedVerb* findFoldedVerb(const VerbTable& table, std::string_view name);

// The tool that answers a folded verb's question.
std::string_view foldedTool(const FoldedVerb& folded);

// Appends the verb names joined by " | ".
void verbListText(const VerbTable& table, std::string& out);

// Writes the unknown-verb line, or the folded-verb lines (the last one names
// the explicit form that asks about a symbol spelled like the folded verb),
// and exits 2.
[[noreturn]] void failUnknownVerb(const VerbTable& table, std::string_view word);

}  // namespace prask

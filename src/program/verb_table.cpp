/*
 * Holds the command-line description of the program's two verbs as compile-time constants and
 * hands it out through one accessor. Operand, flag and hint tables come first, the verb entries
 * tie them to the function that runs each verb, and a final table joins the verbs with the retired
 * names and the exit statuses. Usage lines, descriptions and hints repeat flag names and defaults
 * as plain text, so a change to a flag has to be carried through those strings by hand.
 */
#include "program/verb_table.h"

#include <array>

#include "impact/prask_verb.h"
#include "provenance/provenance_verb.h"

namespace prask {
namespace {

// The array sizes here are deduced from the initializers, so an entry can be added without
// touching a count. Deduction needs elements of one type, which is why each entry spells out its
// type.
constexpr std::array kProvenanceOperands{
    OperandSpec{"text", "string", "the pasted text to attribute", true},
};

// The last field is true for the operand that has no fallback and false for ROOT..., whose help
// text lists what is used in its place, in order.
constexpr std::array kPraskOperands{
    OperandSpec{"symbol", "string", "the identifier (or concept token) to prask", true},
    OperandSpec{"ROOT...", "string[]",
                "corpus roots to narrow to; default: ZODE_ROOTS, the charter's roots, else the project root", false},
};

// The tag tells how the number beside it reads: 12 and 2 are integer defaults, while 0 under
// Boolean means off. The 12 appears again as the byte floor in the verb's long description, so the
// two must change together.
constexpr std::array kProvenanceFlags{
    FlagSpec{"--min-phrase", "int", {12, DefaultTag::Integer}, "shortest matched phrase reported (bytes)"},
    FlagSpec{"-C/--context", "int", {2, DefaultTag::Integer}, "context lines around each located phrase"},
    FlagSpec{"--json", "bool", {0, DefaultTag::Boolean}, "NDJSON {text, occurrences, source, verified, line} rows"},
};

// With the None tag the 0 is only a filler: --budget has no default, which differs from a default
// of 0 tokens.
constexpr std::array kPraskFlags{
    FlagSpec{"--budget", "int", {0, DefaultTag::None},
             "soft token cap; trims the lowest-priority tail (ripple/twins/comments first) and records stats.omitted"},
    FlagSpec{"--json", "bool", {0, DefaultTag::Boolean},
             "one JSON report {seed, direct{dependents,dependencies}, tangential{twins,ripple}, comments, stats, "
             "notes}"},
};

// The hints after a truncation note name only what the verb takes: its own
// flags and operands, and the output caps' variables.
constexpr OutputHints kProvenanceHints{
    .ceiling = "prask: try -C 0 / a larger --min-phrase N to trim the rows, or raise ZODE_MAX_OUTPUT_BYTES\n",
    .trim = "prask: try -C 0 \u2014 only the lines each phrase touches, no context around them\n",
    .uncap = "prask: try ZODE_UNCAP=1 \u2014 every row, up to ZODE_MAX_OUTPUT_BYTES (or fewer with a larger "
             "--min-phrase N)\n",
};

// Each hint carries its own line end, unlike the summaries and usage lines below. Renaming
// --budget or dropping the ROOT operand would leave these texts advising something the verb no
// longer takes.
constexpr OutputHints kPraskHints{
    .ceiling = "prask: try ROOT args / --budget N to scope the query, or raise ZODE_MAX_OUTPUT_BYTES\n",
    .trim = "prask: try --budget N \u2014 about N tokens of rows, the lowest-ranked left out\n",
    .uncap = "prask: try ZODE_UNCAP=1 \u2014 the full report, up to ZODE_MAX_OUTPUT_BYTES (or scope with ROOT args)\n",
};

// Designated initializers must follow the order in which VerbSpec declares its members, so a new
// field goes at its declared place. Line breaks in `description` are set by hand, whereas
// `long_description` is a single line joined from adjacent literals: a piece that lacks its
// trailing space runs two words together.
constexpr std::array kVerbs{
    VerbSpec{
        .name = "provenance",
        .summary = "where a pasted snippet is really from",
        .usage = "TEXT [--min-phrase N] [-C N] [--json]",
        .description = "quotation attribution against the codex shelf, then current-byte\n"
                       "verification + context; a phrase surfaces only if the live file\n"
                       "still contains it (never a stale line)",
        .long_description =
            "where did this text come from, and does the tree still contain it: kinset's Ziv-Merhav cross-parse "
            "attributes each maximal verbatim phrase to one exemplar file on the codex shelf, then lathrim re-reads "
            "that file's CURRENT bytes and re-finds the phrase exactly \u2014 a phrase is surfaced only if the live "
            "file still contains it (>=12-byte floor), never a stale line; requires `kinset index --shelf` (or "
            "`zode codex build`)",
        .operands = kProvenanceOperands,
        .flags = kProvenanceFlags,
        .run = runProvenanceVerb,
        .lifecycle = 0,
        .keep_eligible = 1,
        .hints = &kProvenanceHints,
    },
    VerbSpec{
        .name = "prask",
        .summary = "what moves if I change this symbol",
        .usage = "SYMBOL [--budget N] [--json] {ROOT... | (whole corpus)}",
        .description = "what the symbol holds up \u2014 its declaration, every reference to it\n"
                       "(in a function, at file scope, or wired by string), what its own\n"
                       "body leans on, the comments an edit falsifies, and the files that\n"
                       "move with it; authored code ranked above codegen, before the caps",
        .long_description =
            "the live prask radius of a symbol computed from CURRENT bytes (no precomputed graph, so a mid-edit "
            "file counts the moment it saves): the seed's definition site(s) + kind guess, direct dependents "
            "(every reference, classified def/use/str \u2014 a reference at FILE SCOPE counts, because registries, "
            "dispatch tables and export lists are where a rename breaks a build) and dependencies (identifiers the "
            "seed's body resolves to), tangential twins (compression kin of the seed's file \u2014 co-edit risk) "
            "and ripple (second-hop callers, hops=2), and comments that MENTION it (stale-doc / TODO surface). "
            "Codegen is tagged `gen` and sorted last rather than hidden, and the sort runs BEFORE the caps so "
            "generated stubs cannot evict authored call sites. Exact and statistical evidence stay in separate "
            "fields \u2014 never a fused score",
        .operands = kPraskOperands,
        .flags = kPraskFlags,
        .run = runPraskVerb,
        .lifecycle = 0,
        .keep_eligible = 1,
        .hints = &kPraskHints,
    },
};

// These entries have no function to run: they pair a former name with the command line that
// replaces it, the reason, and the tool that command belongs to. Neither name appears in kVerbs.
constexpr std::array kFoldedVerbs{
    FoldedVerb{"context", "pack <text> --matching PAT",
               "narrowing is a modifier, not a verb \u2014 as a flag it composes with everything else pack knows, "
               "and one exact filter now means the same thing on every kinset query verb",
               "kinset"},
    FoldedVerb{"family", "echoes --matching PAT --unit function --shape families",
               "the composed fork-family question is the repetition verb with an exact filter \u2014 same "
               "unit/channel/shape axes, one implementation",
               "kinset"},
};

// An empty result counts as success, so a script has to look at the rows, not at the status, to
// learn whether something was found.
constexpr std::array kExitStatuses{
    ExitStatusEntry{"verb ran (rows may be empty)", 0},
    ExitStatusEntry{"usage, parse, pattern, or missing-shelf error", 2},
};

// Built from the arrays above at compile time, so it is complete before any dynamic initialization
// runs.
constexpr VerbTable kTable{kVerbs, kFoldedVerbs, kExitStatuses};

}  // namespace

// The reference points to static storage: it stays valid for the whole run, and every call yields
// the same table.
const VerbTable& praskVerbTable() { return kTable; }

}  // namespace prask

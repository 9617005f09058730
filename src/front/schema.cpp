/*
 * Describes the tool as one line of JSON, built from the verb table and the fixed texts below.
 * buildSchema appends the members to a single string in a set order: literal pieces bring the
 * punctuation, and appendJsonStringFast writes the names and prose as quoted strings. No JSON
 * writer tracks the nesting, so each piece has to open, close and separate exactly what its
 * neighbours expect. writeSchema then sends the finished line to standard output and closes with
 * the truncation epilogue.
 */
#include "front/schema.h"

#include <string_view>

#include "common/json.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"

namespace prask {
namespace {

// This and the next four texts pass through appendJsonStringFast, so they are written here as
// plain prose without JSON escapes.
constexpr std::string_view kSummary =
    "a prask radius tool for coding agents: name a symbol and prask reports what it holds up \u2014 where it is "
    "declared, the functions and file-scope registries that reference it, what its own body leans on, the comments "
    "an edit would falsify, and the files that historically move with it. every edge is derived on demand from "
    "current bytes, so there is no project model to configure, no graph to rebuild, and no language the "
    "parser-free signals cannot read. authored code outranks codegen everywhere, and ranking runs before the caps "
    "so generated stubs can never evict the call sites you have to edit. the second verb, provenance, answers "
    "where a pasted snippet came from and whether the tree still holds it. zode answers exact patterns; kinset "
    "answers similarity.";

constexpr std::string_view kCandidateSet =
    "prask walks each file once, word-bounded, and the span lexer decides what each hit is: a reference in code, a "
    "name inside a string literal, or a mention in a comment. a reference's unit is its enclosing function where "
    "there is one and the line itself at file scope, so nothing is dropped for living outside a function body";

constexpr std::string_view kRanking =
    "authored code outranks codegen in the seed and the dependents alike, and the sort runs before the caps \u2014 a "
    "symbol with six authored call sites and four hundred generated ones reports the six. generated rows are "
    "tagged, never deleted";

constexpr std::string_view kScoring =
    "exact and compression signals stay in SEPARATE fields \u2014 no fused relevance number";

// The sizes named here are only words; nothing in this file ties them to the scan, so a changed
// rule needs its wording changed by hand.
constexpr std::string_view kCorpusPolicy =
    "provenance reads the corpus-wide codex shelf; prask scopes by default to ZODE_ROOTS, the charter's roots, "
    "else the project root, narrowable with ROOT...; it reads every file there but those the ignore rules, a "
    "hidden name or a skipped folder leave out, binary files (a NUL in the first 8 KiB) and files of 4 MiB or "
    "more";

// Written as fixed pieces: the output stream member with the commas on both
// sides, and the whole trace member.
constexpr std::string_view kOutputStreamPiece = R"(,"output_stream":{"results":"stdout","diagnostics":"stderr"},)";
// Counts the bytes between the raw string delimiters. An edit that changes the length stops the
// build until the number is changed too.
static_assert(kOutputStreamPiece.size() == 61);

// Appended as it stands, without escaping, so a quote or backslash added to the prose must be
// escaped by hand. The last two braces close "env" and then "trace".
constexpr std::string_view kTracePiece =
    R"("trace":{"summary":"phase-trace diagnostics on stderr, off by default; on a --json run the stderr )"
    R"(diagnostic is one NDJSON record, so timing is machine-parseable alongside stdout results; a recalled )"
    R"(answer's record holds only verb, tier (keep), epoch and bytes",)"
    R"("channel":"stderr","env":{"ZODE_TRACE":"comma-separated lenses )"
    R"((amend,journal,reconcile,warm,rank,index,query,session,fault) or 'all'; off when unset",)"
    R"("ZODE_TRACE_FORMAT":"text|json; defaults to the run's --json format"}})";
static_assert(kTracePiece.size() == 483);

void appendDefault(std::string& out, const FlagDefault& value) {
    switch (value.tag) {
        case DefaultTag::Integer:
            if (value.value < 0) {
                out.push_back('-');
                // Subtracting from an unsigned zero gives the magnitude without signed overflow:
                // -5 casts to 2^64 - 5, and 0 minus that wraps to 5. Negating the signed value
                // first would overflow for the lowest 64-bit number.
                appendJsonUint(out, 0 - static_cast<uint64_t>(value.value));
            } else {
                appendJsonUint(out, static_cast<uint64_t>(value.value));
            }
            return;
        case DefaultTag::Boolean:
            out.append(value.value != 0 ? "true" : "false");
            return;
        case DefaultTag::None:
            out.append("null");
            return;
    }
}

// Appends a member, `"name":{...}`, not a whole object: the caller supplies the braces around it
// and the comma before it. Operands and flags keep the order of the table, and an empty list comes
// out as [].
void appendVerb(std::string& out, const VerbSpec& verb) {
    appendJsonStringFast(out, verb.name);
    out.append(R"(:{"summary":)");
    appendJsonStringFast(out, verb.long_description);
    out.append(R"(,"args":[)");
    bool first = true;
    for (const OperandSpec& operand : verb.operands) {
        if (!first) out.push_back(',');
        first = false;
        out.append(R"({"name":)");
        appendJsonStringFast(out, operand.name);
        out.append(R"(,"type":)");
        appendJsonStringFast(out, operand.type);
        // An operand states "required" either way, whereas a flag below leaves the member out when
        // it is not required.
        out.append(operand.required ? R"(,"required":true)" : R"(,"required":false)");
        out.append(R"(,"description":)");
        appendJsonStringFast(out, operand.description);
        out.push_back('}');
    }
    out.append(R"(],"flags":[)");
    // Reset for the second list; after a verb with operands it is false, and the flags would start
    // with a stray comma.
    first = true;
    for (const FlagSpec& flag : verb.flags) {
        if (!first) out.push_back(',');
        first = false;
        out.append(R"({"name":)");
        appendJsonStringFast(out, flag.name);
        out.append(R"(,"type":)");
        appendJsonStringFast(out, flag.type);
        out.append(R"(,"default":)");
        appendDefault(out, flag.default_value);
        // Only a required flag carries the member.
        if ((flag.required & 0xFF) != 0) out.append(R"(,"required":true)");
        out.append(R"(,"description":)");
        appendJsonStringFast(out, flag.description);
        out.push_back('}');
    }
    out.append("]}");
}

}  // namespace

std::string buildSchema(const VerbTable& table) {
    std::string out;
    out.append(R"({"tool":"prask","version":)");
    appendJsonStringFast(out, kVersion);
    out.append(R"(,"summary":)");
    appendJsonStringFast(out, kSummary);
    out.append(R"(,"bare":"prask","verbs":{)");
    bool first = true;
    // Verb names become object keys, so two verbs of the same name would give a duplicate key.
    for (const VerbSpec& verb : table.verbs) {
        if (!first) out.push_back(',');
        first = false;
        appendVerb(out, verb);
    }
    out.append(R"(},"retired":{)");
    first = true;
    for (const FoldedVerb& folded : table.folded) {
        if (!first) out.push_back(',');
        first = false;
        appendJsonStringFast(out, folded.name);
        out.append(R"(:{"now":)");
        std::string now(foldedTool(folded));
        // Tool and replacement are joined before escaping, so that they come out as one JSON
        // string.
        now.push_back(' ');
        now.append(folded.replacement);
        appendJsonStringFast(out, now);
        out.append(R"(,"because":)");
        appendJsonStringFast(out, folded.reason);
        out.push_back('}');
    }
    out.append("},");
    appendJsonStringFast(out, "candidate_set");
    out.push_back(':');
    appendJsonStringFast(out, kCandidateSet);
    out.push_back(',');
    appendJsonStringFast(out, "ranking");
    out.push_back(':');
    appendJsonStringFast(out, kRanking);
    out.push_back(',');
    appendJsonStringFast(out, "scoring");
    out.push_back(':');
    appendJsonStringFast(out, kScoring);
    out.push_back(',');
    appendJsonStringFast(out, "corpus_policy");
    out.push_back(':');
    appendJsonStringFast(out, kCorpusPolicy);
    // This piece brings the comma before and after itself, so none is pushed on either side; the
    // trace piece has none at its end, and "exit_codes" starts with its own.
    out.append(kOutputStreamPiece);
    out.append(kTracePiece);
    out.append(R"(,"exit_codes":{)");
    first = true;
    for (const ExitStatusEntry& entry : table.exit_statuses) {
        if (!first) out.push_back(',');
        first = false;
        // JSON keys must be strings, so the number is put in quotes: code 2 gives "2":.
        out.push_back('"');
        appendJsonUint(out, entry.code);
        out.append("\":");
        appendJsonStringFast(out, entry.text);
    }
    out.append("}}\n");
    return out;
}

void writeSchema(const VerbTable& table) {
    // Sent in one call because a piece that starts below the output cap goes out whole, where
    // several calls could stop halfway and leave broken JSON. Under a cap, a line longer than the
    // hard ceiling is dropped entirely: its only newline is its last byte, so no complete line
    // fits, and finishOutput prints the note.
    writeStdoutWhole(buildSchema(table));
    finishOutput();
}

}  // namespace prask

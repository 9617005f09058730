// How the provenance verb spells its results: one row per attributed phrase
// (text, or NDJSON), the notes and the run summary.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "provenance/live_file.h"

namespace prask {

struct ProvenanceTally {
    uint64_t located = 0;
    uint64_t drifted = 0;
    uint64_t skipped = 0;
    uint64_t min_phrase = 0;
    uint64_t shelf_files = 0;
    double load_parse_ms = 0;
};

// Appends one row. Verified text rows are PATH:LINE and the context lines,
// each indented by four spaces; others are "(drift) PATH  \"phrase\"", with
// "(not in corpus)" for a phrase without a source. JSON rows carry text,
// occurrences, source, verified and line. Throws std::bad_alloc.
void writeProvenanceRow(std::string& out, bool json, std::string_view phrase, std::optional<std::string_view> path,
                        const PhraseCheck& check, uint64_t occurrences);

// "provenance: N file(s) changed since the shelf was built — ..." on the
// diagnostics channel.
void writeStalenessNote(uint64_t count);

// "provenance: N phrase(s) counted as drifted: the codex shelf marks too few
// rows ..." on the diagnostics channel: phrases past the locate bound.
void writeLocateBoundNote(uint64_t count);

// The text summary line on the diagnostics channel.
void writeProvenanceSummary(const ProvenanceTally& tally);

// The JSON summary record, one line ending in "\n"; empty when memory ran out.
std::string formatProvenanceRecord(const ProvenanceTally& tally);

}  // namespace prask

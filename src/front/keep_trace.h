// The keep client's lines on the diagnostics channel. The lens tests belong to
// the callers; the recall record has none, since it is a replayed run's record.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace prask {

// "prask VERB: keep miss at epoch E — computing"
void traceKeepMiss(std::string_view verb, uint64_t epoch);

// "prask VERB: kept answer at epoch E holds bytes no run writes — computing"
void traceKeptAnswerRefused(std::string_view verb, uint64_t epoch);

// "prask VERB: kept answer at epoch E exits with status S, which no run ends with — computing"
void traceKeptStatusRefused(std::string_view verb, uint64_t epoch, uint8_t status);

// "prask VERB: no keep (no resident daemon on SOCKET)"
void traceNoKeep(std::string_view verb, std::string_view socket_path);

// The run record of a replayed answer: text "VERB: recalled · epoch E · L B",
// or {"verb":..,"tier":"keep","epoch":E,"bytes":L} when ZODE_TRACE_FORMAT
// selects JSON, or is unset and "--json" is among the arguments.
void traceKeepRecall(std::string_view verb, std::span<const std::string_view> args, uint64_t epoch,
                     uint64_t bytes);

// "keep: offering N B at epoch E (exit 0)"
void traceKeepOffer(uint64_t bytes, uint64_t epoch);

}  // namespace prask

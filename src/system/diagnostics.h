// The diagnostics channel: everything that is not a result (notes, warnings,
// hints, trace lines, run records) goes here. On the command line it is
// standard error, each line written whole under one process-wide lock so that
// lines from several threads never interleave.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "common/error.h"

namespace prask {

// Holds the process-wide standard-error lock for its lifetime (recursive within
// one thread) and writes through a 64-byte staging buffer, flushed before the
// lock is released. Write errors are ignored.
class StderrWriter {
public:
    StderrWriter();
    ~StderrWriter();
    StderrWriter(const StderrWriter&) = delete;
    StderrWriter& operator=(const StderrWriter&) = delete;

    void write(std::string_view bytes);
    void flush();

private:
    char buffer_[64];
    size_t used_ = 0;
};

// Writes one finished line (it carries its own "\n") to the channel.
void emitTraceLine(std::string_view line);

// Writes the concatenation of `parts` as one line to the channel; nothing is
// allocated, so error paths can use it.
void emitDiagnostic(std::initializer_list<std::string_view> parts);

// "spared <what>: <ErrorName>\n", only under the fault lens.
void traceSpared(std::string_view what, Error error);

}  // namespace prask

// Running a program under a low limit on open files, and telling its answer
// apart: the whole answer, the error of running out of descriptors, or (in a
// sanitizer build) the sanitizer's own check failing for want of them.
#pragma once

#include <string>

#include "support/run_program.h"

namespace prask::test {

// `command` (a shell command line that may use $PRASK and $PROBE) with at
// most `limit` open files.
inline ProgramResult runWithFileLimit(int limit, const std::string& command, const ProgramOptions& options) {
    return runShell("ulimit -n " + std::to_string(limit) + " && exec " + command, options);
}

// A sanitizer build's check of an object's dynamic type opens a pipe to
// probe memory; short of descriptors it fails and reports the object as
// invalid. Such a run says nothing about the program.
inline bool sanitizerShortOfDescriptors(const ProgramResult& result) {
    return result.status == 1 && result.err.find("invalid vptr") != std::string::npos;
}

// Whether a run ended as running out of descriptors must end it: status 2,
// nothing on standard output, the error's name on standard error.
inline bool endedShortOfDescriptors(const ProgramResult& result) {
    return result.status == 2 && result.out.empty() &&
           (result.err == "prask: ProcessFdQuotaExceeded\n" || result.err == "prask: SystemFdQuotaExceeded\n");
}

}  // namespace prask::test

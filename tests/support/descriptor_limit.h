// Running a program under a low limit on open files, and telling its answer
// apart: the whole answer, the error of running out of descriptors, or (in a
// sanitizer build) the sanitizer's own check failing for want of them.
#pragma once

#include <string>

#include "support/run_program.h"

namespace prask::test {

// `command` (a shell command line that may use $PRASK and $PROBE) with room
// for `spare` more descriptors than it inherits (a test runner may pass down
// descriptors of its own; a new one takes the lowest free number).
inline ProgramResult runWithSpareDescriptors(int spare, const std::string& command, const ProgramOptions& options) {
    // The limit is the lowest that leaves `spare` numbers free below it.
    return runShell("limit=0; free=0; while [ $free -lt " + std::to_string(spare) +
                        " ]; do [ -e /proc/$$/fd/$limit ] || free=$((free + 1)); limit=$((limit + 1)); done; "
                        "ulimit -n $limit && exec " + command,
                    options);
}

// Runs that say nothing about the program: the dynamic loader could not open
// a library, or a sanitizer build's check of an object's dynamic type (which
// opens a pipe to probe memory) failed for want of descriptors and reported
// the object as not of its type. Only this test's runs short of descriptors
// are judged so; every other test keeps the check's reports.
inline bool shortBeforeOrBesideTheProgram(const ProgramResult& result) {
    return (result.status == 127 && result.err.find("error while loading shared libraries") != std::string::npos) ||
           (result.status == 1 && result.err.find("does not point to an object of type") != std::string::npos);
}

// Whether a run ended as running out of descriptors must end it: status 2,
// nothing on standard output, the error's name on standard error.
inline bool endedShortOfDescriptors(const ProgramResult& result) {
    return result.status == 2 && result.out.empty() &&
           (result.err == "prask: ProcessFdQuotaExceeded\n" || result.err == "prask: SystemFdQuotaExceeded\n");
}

}  // namespace prask::test

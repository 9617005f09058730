// Process entry: prepares the process, runs the front end, and ends the run in
// a fixed order.
#pragma once

#include "front/verbs.h"

namespace prask {

// Raises the soft stack limit to the size the executable's GNU stack program
// header declares (16 MiB), or to the hard limit when that is lower, and only
// when the soft limit is below it. Failures are ignored.
void raiseStackLimit();

// Opens /dev/null on every one of descriptors 0, 1 and 2 that is closed, so
// that no descriptor the run opens later (a socket, a file of the tree) can
// take the place of standard input, output or error. Failures are ignored.
// A closed standard output is marked so that results written there fail
// (markStdoutClosed).
void holdStandardDescriptors();

// The whole life of one run of prask with the given verb table: start-up, the
// front end, the end-of-run steps. Returns the exit status (0); every other
// ending exits from where it happens.
int runProcess(int argc, char** argv, char** envp, const VerbTable& table);

}  // namespace prask

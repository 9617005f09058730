// How the heap treats freed memory during one command's run.
#pragma once

namespace prask {

// A run that builds and drops many tables on worker threads, while what it
// keeps grows, faults in fresh pages for each table if the heap gives the
// top of an arena back (or maps a large table apart and unmaps it on free).
// This keeps freed memory for the next allocation instead: tables below 32
// MiB come from the heap, and an arena's top is given back only beyond 256
// MiB. For the command-line process only: a host's heap is the host's.
void keepFreedHeap();

}  // namespace prask

// prask-probe: the developer binary that gives tests and reviewers a command
// line onto internal subsystems. Never installed.
//
// Each group is one function taking the words after its name; it returns the
// exit status. Add a group: write probe_<group>.cpp, declare it here, and list
// it in main.cpp.
#pragma once

namespace prask::probe {

// Ends the run as the verbs end it when the charter was refused: its
// messages, status 2. Faces call it where a walk or the roots failed.
void endOnRefusedCharter();

// "front ARGS...": runs a whole prask process over a table of test verbs.
int runFront(int argc, char** argv, char** envp);

// "corpus roots|skipped|walk|load ...": roots, skip lists, walks and corpus loads.
int runCorpus(int argc, char** argv, char** envp);

// "shelf build|patch|check ...": writes, damages and reads codex shelves.
int runShelf(int argc, char** argv, char** envp);

// "search calibrate": the calibrated substring search in a fresh process.
int runSearch(int argc, char** argv, char** envp);

// "pattern parse|nfa|engine ...": the regex parser's tree, the NFA program and the engine facts of one pattern.
int runPattern(int argc, char** argv, char** envp);

// "match [--fixed] [--i] [--u] [--ww] [--pcre2] PATTERN FILE": the numbers of FILE's matching lines.
int runMatch(int argc, char** argv, char** envp);
// "grep [OPTIONS] PATTERN ROOT...": the walked files printed grep-style by the search mode's printers.
int runGrep(int argc, char** argv, char** envp);

// "decode ID FILE": FILE's bytes transcoded to UTF-8 from encoding id ID.
int runDecode(int argc, char** argv, char** envp);

// "store SUBCOMMAND ...": the index store; each subcommand runs with the
// group's words (argv[1] is the subcommand) and is listed in probe_store.cpp.
int runStore(int argc, char** argv, char** envp);

// "store walk [--ignored] [ROOT...]": the files the store's root walk lists.
int runStoreWalk(int argc, char** argv, char** envp);
int runStoreReconcile(int argc, char** argv, char** envp);

// "store scope [--prefix P]... [--type G]... [--include G]... [--exclude G]... [ROOT...]":
// a query's snapshot and scope check over the roots.
int runStoreScope(int argc, char** argv, char** envp);

// "store files [--readers N] ROOT...": the file table of the engine state over the roots.
int runStoreFiles(int argc, char** argv, char** envp);

// "store gen": the store generation.
int runStoreGen(int argc, char** argv, char** envp);

// "store write-shard OUT [--build-time NS] [--as NAME=FILE]... PATH...": a stand-in content shard writer.
int runStoreWriteShard(int argc, char** argv, char** envp);

// "store postings ROOT...": a checksum of each kiln's trigram postings.
int runStorePostings(int argc, char** argv, char** envp);

// "store plan [FLAGS] PATTERN [ROOT...]": the warm planner's candidate paths.
int runStorePlan(int argc, char** argv, char** envp);

// "store search [FILTERS] [FLAGS] [--indexed] PATTERN [ROOT...]": a query with
// path filters, its lines as grep -rn prints them or the indexed answer.
int runStoreSearch(int argc, char** argv, char** envp);

}  // namespace prask::probe

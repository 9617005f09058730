/*
 * Passes arguments, environment and verb table on; the result is the exit status.
 */
#include "front/process.h"
#include "program/verb_table.h"

int main(int argc, char** argv, char** envp) { return prask::runProcess(argc, argv, envp, prask::praskVerbTable()); }

#include "front/front_end.h"

#include <limits.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>
#include <vector>

#include "common/os_error.h"
#include "front/help.h"
#include "front/hyperlink_setup.h"
#include "front/keep_client.h"
#include "front/run_end.h"
#include "front/schema.h"
#include "front/stdout_layer.h"
#include "system/path_diagnostic.h"
#include "system/run_state.h"
#include "system/trace.h"

namespace prask {
namespace {

constexpr std::string_view kNoConfig = "--no-config";

// A working directory deleted under the run still opens, as an empty folder:
// every answer read from it would be empty and pass for whole.
bool workingDirectoryGone() {
    char buffer[PATH_MAX];
    return ::getcwd(buffer, sizeof buffer) == nullptr && errno == ENOENT;
}

}  // namespace

Error runFrontEnd(const StartupRecord& startup, const VerbTable& table) {
    configureTrace(TraceConfig{});
    charterSwitches.report_errors = 1;

    std::vector<std::string_view> argv;
    try {
        argv.reserve(startup.argc);
        for (uint64_t i = 0; i < startup.argc; ++i) argv.emplace_back(startup.argv[i]);
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }

    // "--no-config" turns the charter off only when it stands before any "--".
    for (size_t i = 1; i < argv.size(); ++i) {
        if (argv[i] == "--") break;
        if (argv[i] == kNoConfig) {
            charterSwitches.no_config = 1;
            break;
        }
    }

    size_t firstIndex = 1;
    while (firstIndex < argv.size() && argv[firstIndex] == kNoConfig) ++firstIndex;
    if (firstIndex >= argv.size()) {
        writeHelpGuide(table);
        return Error::None;
    }
    std::string_view first = argv[firstIndex];

    // Early flags count only as the first word, and run under the built-in cap.
    if (first == "-h" || first == "--help") {
        writeHelpGuide(table);
        return Error::None;
    }
    if (first == "-V" || first == "--version") {
        writeVersionLine();
        return Error::None;
    }
    if (first == "--schema") {
        writeSchema(table);
        return Error::None;
    }

    if (workingDirectoryGone()) {
        emitPathDiagnostic("working directory", osErrorText(Error::FileNotFound));
        exitProcess(2);
    }
    setOutputBudgetFromEnv();

    bool implied = !first.empty() && first[0] != '-' && findVerb(table, first) == nullptr &&
                   findFoldedVerb(table, first) == nullptr;
    std::string_view verbWord = implied ? kImpliedVerb : first;

    std::vector<std::string_view> args;
    try {
        if (implied) args.push_back(first);
        for (size_t i = firstIndex + 1; i < argv.size(); ++i) {
            if (argv[i] != kNoConfig) args.push_back(argv[i]);
        }
    } catch (const std::bad_alloc&) {
        return Error::OutOfMemory;
    }

    // "--json" anywhere in the list, also after "--": byte-protocol output is never linked.
    uint8_t jsonMode = 0;
    for (std::string_view arg : args) {
        if (arg == "--json") jsonMode = 2;
    }
    configureHyperlinks(*startup.io, *startup.env_map, jsonMode);

    const VerbSpec* verb = findVerb(table, verbWord);
    // Before the keep: a replayed answer cut at the cap gets the verb's hints too.
    if (verb != nullptr && verb->hints != nullptr) useOutputHints(*verb->hints);
    // A kept answer is replayed here and the process exits with its status.
    if (verb != nullptr && verb->keep_eligible == 1) lookupKeep(*verb, args, *startup.io, *startup.env_map);
    if (verb == nullptr) failUnknownVerb(table, verbWord);
    return verb->run(*startup.io, args);
}

}  // namespace prask

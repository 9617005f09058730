// Test verbs for the front end. Each honours the verb contract: one whole
// write, finishOutput, a run record on the diagnostics channel.
#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <charconv>
#include <new>
#include <stdexcept>
#include <string>

#include "common/error.h"
#include "front/hyperlink_render.h"
#include "front/process.h"
#include "front/run_end.h"
#include "front/stdout_layer.h"
#include "probe/probe.h"
#include "system/diagnostics.h"
#include "system/run_state.h"

namespace prask::probe {
namespace {

uint64_t number(std::string_view text) {
    uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// `size` bytes of numbered lines of at most 64 bytes each, the last one cut short.
std::string lines(uint64_t size) {
    std::string out;
    out.reserve(size);
    uint64_t line = 0;
    while (out.size() < size) {
        std::string text = "line " + std::to_string(line++) + " ";
        text.append(63 - text.size(), 'x');
        text.push_back('\n');
        out.append(text, 0, std::min<uint64_t>(text.size(), size - out.size()));
    }
    return out;
}

void record(std::string_view verb) { emitDiagnostic({"run: ", verb, "\n"}); }

// Prints the verb name, the no-config switch and the argument list.
Error echoVerb(std::string_view name, std::span<const std::string_view> args) {
    std::string out(name);
    out += " no_config=";
    out += charterSwitches.no_config ? "1" : "0";
    out += " args=[";
    for (size_t i = 0; i < args.size(); ++i) {
        if (i > 0) out += '|';
        out += args[i];
    }
    out += "]\n";
    writeStdoutWhole(out);
    finishOutput();
    record(name);
    return Error::None;
}

Error provenanceVerb(IoLayer&, std::span<const std::string_view> args) { return echoVerb("provenance", args); }
Error praskVerb(IoLayer&, std::span<const std::string_view> args) { return echoVerb("prask", args); }

// whole SIZE...: one piece per SIZE through the budget.
Error wholeVerb(IoLayer&, std::span<const std::string_view> args) {
    for (std::string_view size : args) writeStdoutWhole(lines(number(size)));
    finishOutput();
    finishOutput();  // a second call must print nothing more
    record("whole");
    return Error::None;
}

// capped TOTAL CHUNK: TOTAL bytes of lines, streamed in CHUNK-byte chunks;
// capped-text TEXT: one chunk of the given text.
Error cappedVerb(IoLayer&, std::span<const std::string_view> args) {
    if (args.size() == 1) {
        writeStdoutCapped(args[0]);
    } else if (args.size() == 2) {
        std::string text = lines(number(args[0]));
        uint64_t chunk = std::max<uint64_t>(1, number(args[1]));
        for (uint64_t at = 0; at < text.size(); at += chunk) writeStdoutCapped(std::string_view(text).substr(at, chunk));
    }
    finishOutput();
    record("capped");
    return Error::None;
}

// kept SIZE [NAME]: a keep-eligible verb of SIZE bytes of 64-byte lines, one
// piece (made cheaply, since tests ask for 16 MiB); with NAME it then returns
// that error code.
Error keptVerb(IoLayer&, std::span<const std::string_view> args) {
    std::string out(args.empty() ? 0 : number(args[0]), 'k');
    for (size_t at = 63; at < out.size(); at += 64) out[at] = '\n';
    writeStdoutWhole(out);
    finishOutput();
    record("kept");
    if (args.size() > 1) return errorFromName(args[1]).value_or(Error::Unexpected);
    return Error::None;
}

// fail NAME: returns the named error code; fail throw: throws an exception.
Error failVerb(IoLayer&, std::span<const std::string_view> args) {
    writeStdoutWhole("partial result\n");
    if (!args.empty() && args[0] == "throw") throw std::logic_error("a fault that escaped its handlers");
    return errorFromName(args.empty() ? "" : args[0]).value_or(Error::Unexpected);
}

Error oomVerb(IoLayer&, std::span<const std::string_view>) { throw std::bad_alloc(); }

// budget: the caps the front end settled, written past the budget.
Error budgetVerb(IoLayer&, std::span<const std::string_view>) {
    std::string out = "cap=" + std::to_string(outputBudget.cap.load()) +
                      " uncapped=" + std::to_string(outputBudget.uncapped.load()) + "\n";
    writeStdout(out);
    return Error::None;
}

// process: what start-up did to the process.
Error processVerb(IoLayer&, std::span<const std::string_view>) {
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    struct sigaction pipeAction{}, ioAction{};
    sigaction(SIGPIPE, nullptr, &pipeAction);
    sigaction(SIGIO, nullptr, &ioAction);
    auto describe = [](const struct sigaction& action) -> std::string {
        if (action.sa_handler == SIG_IGN) return "ignored";
        if (action.sa_handler == SIG_DFL) return "default";
        return (action.sa_flags & SA_RESTART) ? "handler+restart" : "handler";
    };
    stack_t alt{};
    sigaltstack(nullptr, &alt);
    std::string out = "stack_soft=" +
                      (limit.rlim_cur == RLIM_INFINITY ? std::string("unlimited") : std::to_string(limit.rlim_cur)) +
                      " sigpipe=" + describe(pipeAction) + " sigio=" + describe(ioAction) +
                      " altstack=" + std::to_string((alt.ss_flags & SS_DISABLE) ? 0 : alt.ss_size) + "\n";
    writeStdout(out);
    return Error::None;
}

// usage: a verb's argument error.
Error usageVerb(IoLayer&, std::span<const std::string_view>) {
    writeStdoutWhole("before the error\n");
    flushStdout();
    emitDiagnostic({"prask prask: bad usage\n"});
    exitProcess(2);
}

// link TEXT...: each text as a printer shows a path anchor, one a line.
Error linkVerb(IoLayer&, std::span<const std::string_view> args) {
    std::string out, storage;
    for (std::string_view text : args) {
        if (text == "--json") continue;
        out += hyperlinkAnchoredText(storage, text);
        out += '\n';
    }
    writeStdoutWhole(out);
    finishOutput();
    record("link");
    return Error::None;
}

constexpr std::array kVerbs{
    VerbSpec{.name = "provenance", .summary = "test provenance", .usage = "ARGS", .run = provenanceVerb,
             .lifecycle = 0, .keep_eligible = 1},
    VerbSpec{.name = "prask", .summary = "test prask", .usage = "ARGS", .run = praskVerb, .lifecycle = 0,
             .keep_eligible = 1},
    VerbSpec{.name = "kept", .summary = "keep-eligible output", .usage = "SIZE [NAME]", .run = keptVerb,
             .lifecycle = 0, .keep_eligible = 1},
    VerbSpec{.name = "whole", .summary = "pieces under the budget", .usage = "SIZE...", .run = wholeVerb},
    VerbSpec{.name = "capped", .summary = "streamed replay", .usage = "TOTAL CHUNK", .run = cappedVerb},
    VerbSpec{.name = "fail", .summary = "return an error", .usage = "NAME", .run = failVerb},
    VerbSpec{.name = "oom", .summary = "run out of memory", .usage = "", .run = oomVerb},
    VerbSpec{.name = "budget", .summary = "print the caps", .usage = "", .run = budgetVerb},
    VerbSpec{.name = "process", .summary = "print start-up state", .usage = "", .run = processVerb},
    VerbSpec{.name = "usage", .summary = "argument error", .usage = "", .run = usageVerb},
    VerbSpec{.name = "link", .summary = "hyperlinked anchors", .usage = "TEXT...", .run = linkVerb},
};

constexpr std::array kFolded{
    FoldedVerb{"retired", "newverb --flag", "it moved", "othertool"},
    FoldedVerb{"toolless", "elsewhere", "no tool named", ""},
};

constexpr std::array kExits{ExitStatusEntry{"ok", 0}};

constexpr VerbTable kTestVerbs{kVerbs, kFolded, kExits};

}  // namespace

int runFront(int argc, char** argv, char** envp) { return runProcess(argc, argv, envp, kTestVerbs); }

}  // namespace prask::probe

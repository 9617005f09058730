// "pattern parse [flags] PATTERN": the regex parser's tree of one pattern; "pattern nfa [flags] PATTERN": its
// NFA program; "pattern engine [flags] PATTERN": the facts of its engine build, and with --i the caseless
// aids of its own-engine matcher (built from --i, --u and --ww). Errors as "prask-probe: NAME" with status 2
// (BadPattern; Unsupported for a program over its budget). Flags: --i case-insensitive, --u Unicode,
// --m multi-line, --s dot-all, --x extended, --ww whole word.
#include <cstdio>
#include <string>
#include <string_view>

#include "pattern/matcher_builder.h"
#include "pattern/nfa/nfa_builder.h"
#include "pattern/syntax/pattern_parser.h"
#include "probe/probe.h"
#include "support/engine_dump.h"
#include "support/nfa_dump.h"
#include "support/syntax_dump.h"

namespace prask::probe {
namespace {

int usage() {
    std::fputs("usage: prask-probe pattern parse|nfa|engine [--i] [--u] [--m] [--s] [--x] [--ww] PATTERN\n", stderr);
    return 2;
}

int failure(Error error) {
    std::string_view name = errorName(error);
    std::fprintf(stderr, "prask-probe: %.*s\n", int(name.size()), name.data());
    return 2;
}

int printEngine(std::string_view pattern, const ParseOptions& options) {
    Result<std::unique_ptr<PatternEngine>> engine =
        buildEngine(pattern, EngineOptions{.case_insensitive = options.case_insensitive,
                                           .multi_line = options.multi_line,
                                           .dot_all = options.dot_all,
                                           .unicode = options.unicode,
                                           .whole_word = options.whole_word,
                                           .extended = options.extended});
    if (!engine) return failure(engine.error());
    std::string text = dumpPatternEngine(**engine);
    if (options.case_insensitive) {
        Result<CompiledMatcher> matcher = buildMatcher(MatcherOptions{.pattern = pattern,
                                                                      .case_insensitive = true,
                                                                      .unicode = options.unicode,
                                                                      .whole_word = options.whole_word});
        if (!matcher) return failure(matcher.error());
        text += dumpCaselessAids(*matcher);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace

int runPattern(int argc, char** argv, char** /*envp*/) {
    if (argc < 3) return usage();
    std::string_view command = argv[1];
    ParseOptions options;
    for (int i = 2; i < argc - 1; ++i) {
        std::string_view flag = argv[i];
        if (flag == "--i") options.case_insensitive = true;
        else if (flag == "--u") options.unicode = true;
        else if (flag == "--m") options.multi_line = true;
        else if (flag == "--s") options.dot_all = true;
        else if (flag == "--x") options.extended = true;
        else if (flag == "--ww") options.whole_word = true;
        else return usage();
    }
    std::string_view pattern = argv[argc - 1];
    if (command == "engine") return printEngine(pattern, options);
    if (command != "parse" && command != "nfa") return usage();
    Result<SyntaxTree> tree = parsePattern(pattern, options);
    if (!tree) return failure(tree.error());
    std::string text;
    if (command == "parse") {
        text = dumpSyntaxTree(tree->root);
    } else {
        Result<NfaProgram> program = compileNfa(tree->root);
        if (!program) return failure(program.error());
        text = dumpNfaProgram(*program);
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

}  // namespace prask::probe

/*
 * Scans the words once from left to right, filling the options as it goes and returning at the
 * first word it cannot accept. After "--" the flag tests are bypassed and each word counts as an
 * operand. Whether TEXT was given at all, and whether it is empty, is judged only after the scan.
 */
#include "provenance/provenance_args.h"

#include "common/count_word.h"
#include "common/quoted_text.h"

namespace prask {
namespace {

constexpr std::string_view kUsage = "usage: prask provenance TEXT [--min-phrase N] [-C N] [--json]\n";

ProvenanceArgError argError(std::string_view a, std::string_view b = {}, std::string_view c = {},
                            std::string_view d = {}) {
    std::string message;
    message.append(a).append(b).append(c).append(d);
    return {std::move(message)};
}

}  // namespace

std::variant<ProvenanceOptions, ProvenanceArgError> parseProvenanceArgs(std::span<const std::string_view> args) {
    ProvenanceOptions options;
    bool has_text = false;
    bool operands_only = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        if (!operands_only) {
            if (word == "--") {
                operands_only = true;
                continue;
            }
            if (word == "--json") {
                options.json = true;
                continue;
            }
            const bool context = word == "-C" || word == "--context";
            if (context || word == "--min-phrase") {
                const std::string_view flag = context ? "-C" : "--min-phrase";
                // The following word is consumed as the value even when it looks like a flag, so
                // only the end of the arguments counts as a missing number.
                if (i + 1 == args.size()) return argError(flag, " needs a number\n");
                const std::string_view value = args[++i];
                const std::optional<uint64_t> number = parseCountWord(value);
                std::string shown;
                if (!number) return argError(flag, ": bad number: ", terminalSafeText(shown, value), "\n");
                (context ? options.context : options.min_phrase) = *number;
                continue;
            }
        }
        // Reached by any word that is no known flag, so a first word "-x" becomes TEXT, while a
        // second one is reported as an unknown flag.
        if (!has_text) {
            options.text = word;
            has_text = true;
            continue;
        }
        // A lone "-" is too short to be called a flag; as a second operand it gets the usage line.
        if (!operands_only && word.size() > 1 && word.front() == '-') {
            std::string shown;
            return argError("prask provenance: unknown flag ", terminalSafeText(shown, word), "\n");
        }
        return argError(kUsage);
    }
    if (!has_text) return argError(kUsage);
    if (options.text.empty()) return argError("prask provenance: empty TEXT\n");
    return options;
}

}  // namespace prask

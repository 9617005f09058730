/*
 * Sorts the command line's words in one loop and checks the symbol once the loop ends. A word is
 * tried as an option first and becomes SYMBOL or a root when no option takes it. The options hold
 * views of the arguments, which must outlive them.
 */
#include "impact/prask_args.h"

#include "common/count_word.h"
#include "common/quoted_text.h"

namespace prask {
namespace {

constexpr std::string_view kUsage = "usage: prask prask SYMBOL [--budget N] [--json] [ROOT...]\n";

PraskArgError argError(std::string_view first, std::string_view second = {}) {
    std::string message(first);
    message += second;
    message += '\n';
    return {std::move(message)};
}

}  // namespace

std::variant<PraskOptions, PraskArgError> parsePraskArgs(std::span<const std::string_view> args) {
    PraskOptions options;
    bool has_symbol = false;
    bool plain_only = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view word = args[i];
        // An empty word skips the flag tests, which also keeps `front()` defined below; taken as
        // SYMBOL, it is refused after the loop.
        if (!plain_only && !word.empty()) {
            if (word == "--") {
                plain_only = true;
                continue;
            }
            if (word == "--json") {
                options.json = true;
                continue;
            }
            if (word == "--budget") {
                if (i + 1 == args.size()) return argError("--budget needs a number");
                // The next word is taken whatever it looks like: in `--budget --json`, `--json` is
                // read as the number.
                const std::string_view number = args[++i];
                options.budget = parseCountWord(number);
                std::string shown;
                if (!options.budget) return argError("--budget: bad number: ", terminalSafeText(shown, number));
                continue;
            }
            // A lone `-` is no flag here and becomes a root.
            if (word.front() == '-' && word.size() != 1 && has_symbol) {
                std::string shown;
                return argError("prask prask: unknown flag ", terminalSafeText(shown, word));
            }
        }
        if (!has_symbol) {
            options.symbol = word;
            has_symbol = true;
        } else {
            options.roots.push_back(word);
        }
    }
    if (!has_symbol) return PraskArgError{std::string(kUsage)};
    if (options.symbol.empty()) return argError("prask prask: empty SYMBOL");
    return options;
}

}  // namespace prask

/*
 * Searches the verb tables in order and words the error for a name that is no verb. The failure
 * path tries the folded verbs first and lists the current verbs only when none matches. Both
 * outcomes exit with status 2.
 */
#include "front/verbs.h"

#include <string>

#include "common/quoted_text.h"
#include "front/run_end.h"
#include "system/diagnostics.h"

namespace prask {

const VerbSpec* findVerb(const VerbTable& table, std::string_view name) {
    for (const VerbSpec& verb : table.verbs) {
        if (verb.name == name) return &verb;
    }
    return nullptr;
}

const FoldedVerb* findFoldedVerb(const VerbTable& table, std::string_view name) {
    for (const FoldedVerb& folded : table.folded) {
        if (folded.name == name) return &folded;
    }
    return nullptr;
}

std::string_view foldedTool(const FoldedVerb& folded) {
    return folded.tool.empty() ? std::string_view("prask") : folded.tool;
}

// Appends without clearing `out`: verbs "a" and "b" add "a | b", and an empty table adds nothing.
void verbListText(const VerbTable& table, std::string& out) {
    bool first = true;
    for (const VerbSpec& verb : table.verbs) {
        if (!first) out.append(" | ");
        out.append(verb.name);
        first = false;
    }
}

void failUnknownVerb(const VerbTable& table, std::string_view word) {
    if (const FoldedVerb* folded = findFoldedVerb(table, word)) {
        std::string_view tool = foldedTool(*folded);
        // The word equals a table name byte for byte here, so it is printed as it stands, unlike
        // the arbitrary word below.
        emitDiagnostic({"prask: '", word, "' folded into ", tool, " ", folded->replacement, "\n"});
        emitDiagnostic({"prask: try: ", tool, " ", folded->replacement, "\n"});
        emitDiagnostic({"prask: note: ", folded->reason, "\n"});
        // A symbol may well be named like a retired verb; only the explicit
        // verb word reaches it.
        emitDiagnostic(
            {"prask: note: to ask about a symbol named '", word, "': prask ", kImpliedVerb, " ", word, "\n"});
        // Without this exit a folded verb would also get the unknown-verb line.
        exitProcess(2);
    }
    std::string verbs;
    verbListText(table, verbs);
    std::string shown;
    emitDiagnostic({"prask: unknown verb '", terminalSafeText(shown, word), "' (", verbs, "; --help)\n"});
    exitProcess(2);
}

}  // namespace prask

/*
 * Builds the help guide as one string from the verb table and writes it out in a single call. The
 * text grows top to bottom: a list pairing each verb's question with its name, the query and
 * lifecycle sections, the folded verbs, then a fixed block. Small append helpers all add to the
 * same caller-owned string, so the order of calls is the order of the page. The output is finished
 * only after the whole guide has been handed over.
 */
#include "front/help.h"

#include <algorithm>

#include "front/run_end.h"
#include "front/stdout_layer.h"

namespace prask {
namespace {

// Fixed text: its columns are not uniform, so it is copied rather than laid out.
constexpr std::string_view kFixedBlock =
    "reading a report:\n"
    "  [use] / [def]             a reference in code, or one that redeclares it\n"
    "  [str]                     a name wired by string \u2014 reflection, SQL, a route\n"
    "  [gen]                     codegen output: ranked last, never an edit target\n"
    "  in <name>                 the enclosing function; absent means file scope\n"
    "  dist=                     compression kinship, not a reference (co-edit risk)\n"
    "\n"
    "niche choices:\n"
    "  provenance --min-phrase N raise the phrase floor to drop trivial quotes\n"
    "  provenance -C N           context lines around each located phrase\n"
    "  --budget N                soft token cap; trims the lowest-priority tail\n"
    "  (scope)                   ROOT... narrows; default: ZODE_ROOTS, the charter's roots, else the project root\n"
    "  --json                    one report object; diagnostics stay on stderr\n"
    "\n"
    "composition is a flag now, not a verb:\n"
    "  kinset pack --matching PAT <text>        the reading set among matching files\n"
    "  kinset echoes --matching PAT --unit function --shape families\n"
    "                                           fork families among matching regions\n"
    "  kinset similar --matching PAT <probe>    nearest kin inside the matching set\n"
    "  --match any|all           a file matches on >=1 pattern, or on every pattern\n"
    "\n"
    "see also:\n"
    "  zode <pattern>            the direct exact-search face\n"
    "  kinset <verb> <text>      the direct compression-search face\n"
    "\n"
    "introspection:\n"
    "  prask --help / -h        this guide\n"
    "  prask --schema           versioned JSON verb contract for agents\n"
    "  prask --version / -V\n";
static_assert(kFixedBlock.size() == 1521);

void appendLine(std::string& out, std::string_view text) {
    out.append(text);
    out.push_back('\n');
}

void appendIndented(std::string& out, std::string_view text) {
    out.append("  ");
    out.append(text);
}

// Pads on the right to `width` bytes: "ab" at width 6 gets 4 spaces. The comparison comes first
// because the subtraction is unsigned and would wrap for a longer text, which is written whole and
// unpadded.
void appendPadded(std::string& out, std::string_view text, size_t width) {
    out.append(text);
    out.append(width > text.size() ? width - text.size() : 0, ' ');
}

// The usage lines of one verb: the first after "prask" (and the verb's name
// unless implied), the others lined up under the first line's text.
void appendUsageLines(std::string& out, const VerbSpec& verb, bool implied) {
    std::string_view usage = verb.usage;
    bool first = true;
    while (true) {
        // When no newline is left, `end` is npos and substr yields the rest. An empty usage still
        // makes one pass, so the verb's bare command line is printed.
        size_t end = usage.find('\n');
        std::string_view line = usage.substr(0, end);
        if (first) {
            appendIndented(out, "prask");
            if (!implied) {
                out.push_back(' ');
                out.append(verb.name);
            }
            if (!line.empty()) out.push_back(' ');
        } else {
            // 8 is the two-space indent, "prask" and one space. A named verb adds its name and
            // another space, so "pack" starts its further lines at 4 + 1 + 8 = 13 columns.
            out.append(implied ? 8 : verb.name.size() + 1 + 8, ' ');
        }
        appendLine(out, line);
        first = false;
        // Must leave before the removal below: npos + 1 wraps to 0, nothing would be removed and
        // the loop would not end.
        if (end == std::string_view::npos) break;
        usage.remove_prefix(end + 1);
    }
}

// Prints the verbs of one group in table order. The header waits for the first match, so a group
// without verbs leaves neither a header nor a blank line.
void appendVerbSection(std::string& out, const VerbTable& table, std::string_view header, bool lifecycle) {
    bool headerWritten = false;
    for (const VerbSpec& verb : table.verbs) {
        // Only the lowest bit of `lifecycle` picks the group; the other bits have no effect here.
        if (((verb.lifecycle & 1) != 0) != lifecycle) continue;
        if (!headerWritten) {
            out.push_back('\n');
            appendLine(out, header);
            headerWritten = true;
        }
        // The verb that may be left out shows its usage twice, first without its name and then
        // with it.
        if (verb.name == "prask") appendUsageLines(out, verb, true);
        appendUsageLines(out, verb, false);
        std::string_view description = verb.description;
        while (!description.empty()) {
            size_t end = description.find('\n');
            std::string_view line = description.substr(0, end);
            // Blank lines inside a description are dropped, and the rest sit six columns in,
            // deeper than the usage lines.
            if (!line.empty()) {
                out.append(6, ' ');
                appendLine(out, line);
            }
            if (end == std::string_view::npos) break;
            description.remove_prefix(end + 1);
        }
    }
}

}  // namespace

std::string buildHelpGuide(const VerbTable& table) {
    std::string out;
    appendLine(out, "prask \u2014 what moves when you change a symbol, read from the bytes on disk right now");
    out.push_back('\n');
    appendLine(out, "ergonomics \u2014 ask the question, then choose the verb:");
    // The column width has to be known before the first row is written, hence two passes over the
    // table. With a longest summary of 30 bytes, names start after 2 + 30 + 4 = 36 columns.
    size_t summaryWidth = 0;
    for (const VerbSpec& verb : table.verbs) summaryWidth = std::max(summaryWidth, verb.summary.size());
    for (const VerbSpec& verb : table.verbs) {
        appendIndented(out, "");
        appendPadded(out, verb.summary, summaryWidth + 4);
        appendLine(out, verb.name);
    }
    appendVerbSection(out, table, "query verbs:", false);
    appendVerbSection(out, table, "lifecycle:", true);
    out.push_back('\n');
    appendLine(out, "folded \u2014 the name is gone, the question is not:");
    size_t nameWidth = 0;
    for (const FoldedVerb& folded : table.folded) nameWidth = std::max(nameWidth, folded.name.size());
    for (const FoldedVerb& folded : table.folded) {
        // The left half is built in a string of its own because formatPairLine takes it as one
        // piece, with its indent and padding already in place.
        std::string first;
        appendIndented(first, "");
        appendPadded(first, folded.name, nameWidth + 4);
        first.append(foldedTool(folded));
        formatPairLine(out, first, folded.replacement);
    }
    out.push_back('\n');
    out.append(kFixedBlock);
    return out;
}

void writeHelpGuide(const VerbTable& table) {
    writeStdoutWhole(buildHelpGuide(table));
    finishOutput();
}

}  // namespace prask

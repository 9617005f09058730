#include "impact/analysis/seed_choice.h"

#include <algorithm>
#include <new>
#include <utility>
#include <vector>

#include "impact/definitions/definition_rating.h"
#include "impact/definitions/definition_statement.h"
#include "impact/definitions/symbol_kind.h"
#include "impact/files/file_class.h"
#include "impact/languages/language_profile.h"
#include "impact/lexer/lexer.h"
#include "impact/units/enclosing_unit.h"
#include "impact/units/rating_context.h"

namespace prask {
namespace {

// Line starts of one body, asked for in increasing line order: each asks
// only for the lines between the last answer and its own.
class ForwardLineStarts {
public:
    explicit ForwardLineStarts(std::string_view body) : body_(body) {}

    size_t startOf(uint32_t line) {
        if (line < line_) *this = ForwardLineStarts(body_);
        for (; line_ < line && start_ < body_.size(); ++line_) {
            start_ = std::min(body_.find('\n', start_), body_.size()) + 1;
        }
        return std::min(start_, body_.size());
    }

private:
    std::string_view body_;
    uint32_t line_ = 1;
    size_t start_ = 0;  // where line_ starts
};

}  // namespace

// A document's sites of one rank lie side by side, lines rising (the sort
// keeps document order within a rank and a document is generated as a
// whole), so its units and line starts are read once for each rank it has
// sites of.
std::optional<SeedBody> chooseSeedBody(const ImpactReport& report, AnalysisCorpus& corpus, std::string_view symbol) {
    if (report.kind != SymbolKind::Function || report.definition_sites.empty()) return std::nullopt;
    std::optional<DefinitionSite> chosen;
    std::string seed_text;
    int best = 0;  // 8 for an authored site, twice the rating, and one more for a site outside a macro
    std::optional<BodyPlaces> places;
    EnclosingUnits* units = nullptr;
    std::optional<ForwardLineStarts> lines;
    std::vector<SpanClass> classes;
    std::string scratch;
    uint32_t units_document = 0;
    BodyAccess bodies(corpus);
    std::string_view body;
    auto orThrow = [](Error e) {
        if (e == Error::OutOfMemory) throw std::bad_alloc();
    };
    for (const DefinitionSite& site : report.definition_sites) {
        if (!units || units_document != site.document) {
            body = bodies.body(site.document);
            units = nullptr;
            const LanguageProfile& language = profileOf(corpus.paths[site.document]);
            classes.resize(body.size());
            classifySpans(body, classes, language.lexer_rule);
            places.emplace(body, classes, language);
            Result<EnclosingUnits*> built = places->units();
            if (!built) {
                orThrow(built.error());
                continue;  // a body too large to index has no unit
            }
            units = *built;
            lines.emplace(body);
            units_document = site.document;
        }
        // The unit is the one the statement's last line opens or lies in: a
        // signature's brace may stand on a later line than its name.
        const size_t line_start = lines->startOf(site.line);
        const DefinitionStatement statement = definitionStatement(body, classes, line_start, scratch);
        // On a line of several functions, the one the name heads.
        const size_t at = statement.last_line == line_start ? std::min(body.find(symbol, line_start), body.size())
                                                            : statement.last_line;
        const auto unit = units->find(at);
        if (!unit) continue;
        // A local's unit is its own where it heads one (a nested function), else the function around it,
        // whose names are not the local's.
        if (site.standing == SiteStanding::Local && unit->start < line_start) continue;
        Result<RatingContext> context = places->contextAt(line_start);
        if (!context) orThrow(context.error());
        // A macro yields to a function of the same rating: `#define kfree(p)
        // free(p)` in one program's shim says less of kfree than its body.
        // An authored body says more than a test's, a testdata copy's or a
        // generated one, whatever their ratings.
        const DefinitionRating rating = rateDefinition(statement.text, symbol, context.value_or(RatingContext{}));
        const int authored = isTestOrGeneratedPath(corpus.paths[site.document]) ? 0 : 8;
        const int rank = authored + 2 * rating + (units->inMacro(line_start) ? 0 : 1);
        if (chosen && rank <= best) continue;
        chosen = site;
        seed_text.assign(body.substr(unit->start, unit->end - unit->start));
        best = rank;
        if (rank == 8 + 2 * 3 + 1) break;
    }
    if (!chosen) return std::nullopt;
    return SeedBody{chosen->document, std::move(seed_text)};
}

}  // namespace prask

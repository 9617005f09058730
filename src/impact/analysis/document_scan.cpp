#include "impact/analysis/document_scan.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "common/bytes.h"
#include "impact/analysis/report_limits.h"
#include "impact/definitions/definition_rating.h"
#include "impact/definitions/definition_statement.h"
#include "impact/definitions/enum_bodies.h"
#include "impact/definitions/import_aliases.h"
#include "impact/definitions/type_words.h"
#include "impact/files/file_class.h"
#include "impact/files/generated_header.h"
#include "impact/languages/language_profile.h"
#include "impact/lexer/text_bytes.h"
#include "impact/reach/name_qualifier.h"
#include "impact/reach/passing_files.h"
#include "impact/reach/unit_scope.h"
#include "impact/units/enclosing_unit.h"
#include "impact/units/rating_context.h"
#include "impact/units/type_parameters.h"
#include "impact/units/unit_header.h"
#include "impact/units/unit_name.h"

namespace prask {
namespace {

// Whether the line only assigns to `name` (`NAME = value`, `T2[t] = x`): no
// word before it, its index aside, an '=' that is no comparison after it.
bool isBareAssignment(std::string_view line, std::string_view name) {
    size_t at = line.find_first_not_of(" \t");
    if (at == std::string_view::npos || !line.substr(at).starts_with(name)) return false;
    at += name.size();
    if (at < line.size() && isWordByte(byteAt(line, at))) return false;
    for (at = blanksEnd(line, at); at < line.size() && line[at] == '[';) {
        const size_t close = line.find(']', at);
        if (close == std::string_view::npos) return false;
        at = blanksEnd(line, close + 1);
    }
    return at < line.size() && line[at] == '=' && (at + 1 == line.size() || line[at + 1] != '=');
}

bool isWordBounded(std::string_view body, size_t at, size_t length) {
    if (at > 0 && isWordByte(byteAt(body, at - 1))) return false;
    return at + length == body.size() || !isWordByte(byteAt(body, at + length));
}

// How strongly a dependent reference ties its unit to the symbol: a line
// that defines it, a use in code, a name in a string.
constexpr int referenceStrength(bool def, bool str) { return def ? 2 : str ? 0 : 1; }

std::string_view trimLine(std::string_view line) {
    constexpr std::string_view kTrimmed = " \t\r\n";
    const size_t first = line.find_first_not_of(kTrimmed);
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(kTrimmed) - first + 1);
}

// The line of each hit, met left to right. Every LF is counted once and every
// line end looked for once, so a one-line file with many hits stays linear.
class LineCursor {
public:
    explicit LineCursor(std::string_view body) : body_(body), end_(lineEndOf(body, 0)) {}

    // The LF bytes passed are counted 16 at a time; only the last is looked
    // for on its own (a call for each line costs more than the line).
    void moveTo(size_t position) {
        if (position < end_) return;
        const std::string_view passed = body_.substr(counted_, position - counted_);
        if (const uint64_t lines = countByte(passed, '\n'); lines != 0) {
            number_ += static_cast<uint32_t>(lines);
            start_ = counted_ + lineStartOf(passed, passed.size());
        }
        counted_ = position;
        end_ = lineEndOf(body_, position);
    }

    size_t start() const { return start_; }
    uint32_t number() const { return number_; }
    std::string_view line() const { return body_.substr(start_, end_ - start_); }  // without its LF

private:
    std::string_view body_;
    size_t start_ = 0;
    size_t end_;
    size_t counted_ = 0;  // LF bytes before this offset are counted in number_
    uint32_t number_ = 1;
};

SymbolUse symbolUseAt(std::string_view body, size_t hit, const LanguageProfile& language) {
    const NameQualifier qualifier = qualifierBefore(body, hit, language);
    std::string words(qualifier.word);
    words.append(qualifier.type);
    return {qualifier.kind, qualifier.scope, qualifier.parent, static_cast<uint32_t>(qualifier.word.size()),
            std::move(words)};
}

}  // namespace

DocumentScan::DocumentScan(std::string_view symbol)
    : symbol_(symbol), symbol_pair_(symbol.empty() ? BytePair{} : defaultBytePair(symbol)) {}

std::unique_ptr<DocumentFindings> DocumentScan::scan(uint32_t document, std::string_view body, std::string_view path,
                                                     std::pmr::vector<SpanClass>& classes) const {
    // A file that passes names on is read for its imports here, while its
    // body is at hand, whether it holds the symbol or not.
    std::optional<FileImports> passes = passingImports(path, body);
    const size_t first = findSymbol(body, 0);
    if (first == std::string_view::npos && !passes) return nullptr;
    auto found = std::make_unique<DocumentFindings>();
    found->passes = std::move(passes);
    if (first == std::string_view::npos) {
        found->holds_symbol = false;
        return found;
    }
    found->error = scanHits(document, body, path, first, *found, classes);
    return found;
}

Error DocumentScan::scanHits(uint32_t document, std::string_view body, std::string_view path, size_t first,
                               DocumentFindings& found, std::pmr::vector<SpanClass>& classes) const {
    const bool source = isSourcePath(path);
    const uint8_t generated = isGeneratedPath(path) || hasGeneratedHeader(body);
    const LanguageProfile& language = profileOf(path);
    // Every hit outside source files takes the comment path, whatever its span.
    if (source) {
        classes.resize(std::max(classes.size(), body.size()));
        classifySpans(body, std::span(classes.data(), body.size()), language.lexer_rule);
    }

    const std::span<const SpanClass> code_classes(classes.data(), source ? body.size() : 0);
    BodyPlaces places(body, code_classes, language);
    auto unitAt = [&](size_t line_start) -> Result<std::optional<UnitRange>> {
        Result<EnclosingUnits*> units = places.units();
        if (!units) return std::unexpected(units.error());
        return (*units)->find(line_start);
    };
    RatingContext context;  // of the line `context_line`
    uint32_t context_line = 0;
    auto contextOf = [&](uint32_t line, size_t line_start) -> Error {
        if (context_line == line) return Error::None;
        Result<RatingContext> placed = places.contextAt(line_start);
        if (!placed) return placed.error();
        context = *placed;
        context_line = line;
        return Error::None;
    };
    std::optional<UnitRange> range;  // the unit of the last dependent row
    std::optional<UnitRange> named;  // the unit whose name is `unit_name`
    std::string_view header, unit_name;
    UnitScope unit_scope;  // of `named`
    // A scope whose owner's name is copied out of the body.
    auto keptScope = [&found](UnitScope scope) {
        if (!scope.owner.empty()) scope.owner = found.owners.emplace_front(scope.owner);
        if (!scope.holder.empty()) scope.holder = found.owners.emplace_front(scope.holder);
        return scope;
    };
    // The scope of a definition site: its unit's, when the site's line heads
    // one (`static int\ndo_test (void)`), else its line's.
    auto siteScope = [&](size_t line_start, std::string_view code_line) -> Result<UnitScope> {
        Result<EnclosingUnits*> units = places.units();
        if (!units && units.error() == Error::OutOfMemory) return std::unexpected(units.error());
        // A body too large to index: the line alone.
        if (!units) return keptScope(unitScopeOf(body, line_start, code_line, symbol_, {}, path, language));
        std::string_view head = code_line;
        const std::optional<UnitRange> unit = (*units)->find(line_start);
        if (unit && unit->start <= line_start) {
            const std::string_view unit_header =
                unitHeaderLine(body.substr(unit->start, unit->end - unit->start),
                               code_classes.subspan(unit->start, unit->end - unit->start), language);
            if (findWholeWordAt(unit_header, symbol_)) head = unit_header;
        }
        const size_t start = head.data() >= body.data() && head.data() < body.data() + body.size()
                                 ? static_cast<size_t>(head.data() - body.data())
                                 : line_start;
        return keptScope(unitScopeOf(body, start, head, symbol_, (*units)->blockHead(start), path, language));
    };
    uint32_t last_definition = 0, last_dependent = 0, last_comment = 0;
    uint32_t rated_line = 0;  // statements of one line rate alike: rated once
    DefinitionShape shape;
    bool bodiless = false;  // the rated statement is a function's head without its body (an overload)
    std::string statement_scratch, line_scratch;
    std::string_view code_line;  // the line of `code_line_number`, its comments blanked
    uint32_t code_line_number = 0;
    size_t own_type_end = 0;  // a declaration binds the symbol as its type parameter up to here
    LineCursor lines(body);

    for (size_t at = first; at != std::string_view::npos;) {
        if (!isWordBounded(body, at, symbol_.size()) ||
            (language.continues_name && language.continues_name(body, at + symbol_.size()))) {
            at = findSymbol(body, at + 1);
            continue;
        }
        const size_t hit = at;
        at = findSymbol(body, at + symbol_.size());
        lines.moveTo(hit);
        const uint32_t line = lines.number();
        const SpanClass span = source ? classes[hit] : SpanClass::Comment;
        // A declaration's own type parameter (`function f<State>(`) is no module's type of that name.
        if (span == SpanClass::Code) {
            if (hit < own_type_end) continue;
            if (const std::optional<size_t> end = typeParameterScopeEnd(body, code_classes, hit, symbol_.size(), language)) {
                own_type_end = *end;
                continue;
            }
        }

        if (span == SpanClass::Comment) {
            ++found.comments_found;
            if (line == last_comment) continue;
            if (found.comments.size() < kMaxComments) found.comments.push_back({trimLine(lines.line()), document, line});
            last_comment = line;
            continue;
        }
        auto codeLine = [&] {
            if (code_line_number != line) {
                code_line = blankComments(lines.line(), code_classes.subspan(lines.start(), lines.line().size()),
                                          line_scratch);
                code_line_number = line;
            }
            return code_line;
        };
        if (span == SpanClass::Code && line != last_definition) {
            if (rated_line != line) {
                if (Error e = contextOf(line, lines.start()); e != Error::None) return e;
                const std::string_view statement =
                    definitionStatement(body, code_classes, lines.start(), statement_scratch).text;
                shape = rateDefinitionShape(statement, symbol_, context);
                bodiless = shape.rating != 0 &&
                           (isBodilessSignature(statement, language) || extendsType(statement, language));
                if (shape.rating != 0 && isLabelLine(codeLine(), symbol_)) {
                    Result<std::optional<UnitRange>> unit = unitAt(lines.start());
                    if (!unit) return unit.error();
                    if (*unit) shape = {};
                }
                rated_line = line;
            }
            if (shape.rating != 0) {
                Result<bool> local = places.inLocalScope(lines.start());
                if (!local) return local.error();
                const SiteStanding standing = *local                                     ? SiteStanding::Local
                                              : isImportAlias(codeLine(), symbol_, language) ? SiteStanding::ImportAlias
                                                                                             : SiteStanding::Scope;
                // Where a type comes before a declared name, a bare assignment in a
                // block that is no type's (Java's `static {`) sets a field declared
                // elsewhere: ranked as a field.
                const bool assigned = language.type_before_name && !context.block_head.empty() &&
                                      !isRecordHead(context.block_head) && !isEnumHead(context.block_head) &&
                                      isBareAssignment(codeLine(), symbol_);
                // A field: a member of a type's body that is no method nor a type of its own.
                const bool field = assigned || (isRecordHead(context.block_head) && !shape.signature &&
                                                shape.form != DefinitionForm::Type &&
                                                shape.form != DefinitionForm::Function);
                // A method a type's body declares without one of its own, or a
                // function's overload signature above its body.
                const bool declaration =
                    (isRecordHead(context.block_head) && shape.signature && shape.rating == 2) || bodiless;
                // A member given by its key: a type's, typed by a function, declares a
                // method; any other (a type's field, a literal's key) is a field.
                const bool keyed = language.keyed_members && !context.block_head.empty() &&
                                   isKeyedMember(codeLine(), symbol_);
                const bool type_body = isRecordHead(context.block_head) || isTypeAliasHead(context.block_head);
                const SiteRole role = isOutOfClassConstructor(codeLine(), symbol_) ? SiteRole::OutOfClassConstructor
                                      : declaration || (keyed && type_body && shape.form == DefinitionForm::Function)
                                          ? SiteRole::Declaration
                                      : field || keyed ? SiteRole::Field
                                                       : SiteRole::Definition;
                found.sites.push_back({document, line, generated, standing, role});
                Result<UnitScope> scope = siteScope(lines.start(), codeLine());
                if (!scope) return scope.error();
                found.site_scopes.push_back(*scope);
                // A local is its function's alone: the name of the unit around it.
                std::string_view local_unit;
                if (standing == SiteStanding::Local) {
                    Result<std::optional<UnitRange>> unit = unitAt(lines.start());
                    if (!unit) return unit.error();
                    if (*unit) {
                        local_unit = found.owners.emplace_front(unitNameInHeader(
                            unitHeaderLine(body.substr((*unit)->start, (*unit)->end - (*unit)->start),
                                           code_classes.subspan((*unit)->start, (*unit)->end - (*unit)->start), language),
                            language));
                    }
                }
                found.site_units.push_back(local_unit);
                found.kinds.add(codeLine(), symbol_, shape);
                last_definition = line;
                continue;
            }
        }

        // An argument's label (`f(label: x)`) names no use of a namesake.
        if (span == SpanClass::Code && language.argument_labels && labelsArgument(body, hit, hit + symbol_.size())) {
            continue;
        }
        // A second hit on a definition's own line (`Queue::Queue(int size)`) is that definition's;
        // a hit in a string is no definition elsewhere (`formatName: https://...` in a template).
        auto definesOnItsLine = [&]() -> Result<bool> {
            if (line == last_definition) return true;
            if (span != SpanClass::Code) return false;
            if (Error e = contextOf(line, lines.start()); e != Error::None) return std::unexpected(e);
            return rateDefinition(codeLine(), symbol_, context) != 0 && !(range && isLabelLine(codeLine(), symbol_));
        };
        if ((range && hit >= range->start && hit < range->end) || line == last_dependent) {
            // The row's further hits in code: what qualifies each may reach the seed.
            if (span == SpanClass::Code && !found.uses.empty()) {
                addRowUse(found.uses.back(), symbolUseAt(body, hit, language));
            }
            // The unit's row (or the line's) takes its strongest reference: a
            // definition's over a use, a use over a name in a string. Only
            // a code hit under a row of a string, or a hit on the
            // definition's line, can be stronger.
            DependentRow& row = found.dependents.back();
            const int held = referenceStrength(row.def, row.str);
            if (held == 2 || (line != last_definition && (held == 1 || span != SpanClass::Code))) continue;
            const Result<bool> def = definesOnItsLine();
            if (!def) return def.error();
            if (referenceStrength(*def, span == SpanClass::String) > held) {
                row.line = line;
                row.def = *def;
                row.str = span == SpanClass::String;
                last_dependent = line;
            }
            continue;
        }
        Result<std::optional<UnitRange>> unit = unitAt(hit);  // of two functions on the line, the hit's
        if (!unit) return unit.error();
        range = *unit;
        if (range && range != named) {
            header = unitHeaderLine(body.substr(range->start, range->end - range->start),
                                    code_classes.subspan(range->start, range->end - range->start), language);
            unit_name = unitNameInHeader(header, language);
            named = range;
            Result<EnclosingUnits*> units = places.units();
            if (!units) return units.error();
            unit_scope = keptScope(unitScopeOf(body, range->start, header, unit_name,
                                               (*units)->blockHead(range->start), path, language));
            // A function a body declares for itself alone: no other file calls it.
            const std::optional<UnitRange> around =
                unit_scope.member || language.kept_in_function == nullptr
                    ? std::nullopt
                    : (*units)->functionBodyAround(range->start);
            if (around) {
                const size_t size = around->end - around->start;
                unit_scope.function_local = language.kept_in_function(
                    header, unit_name, body.substr(around->start, size), code_classes.subspan(around->start, size));
            }
        }
        const Result<bool> def = definesOnItsLine();
        if (!def) return def.error();
        found.headers.push_back(range ? header : std::string_view());
        found.dependents.push_back({.unit = range ? unit_name : std::string_view(),
                                    .document = document,
                                    .line = line,
                                    .def = *def,
                                    .str = span == SpanClass::String,
                                    .gen = generated,
                                    .scope = range ? unit_scope : UnitScope{}});
        found.uses.push_back({symbolUseAt(body, hit, language)});
        last_dependent = line;
    }
    if (!found.sites.empty() || !found.dependents.empty()) found.imports.emplace(path, body, language);
    return Error::None;
}

}  // namespace prask

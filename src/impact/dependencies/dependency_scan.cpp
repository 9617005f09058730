#include "impact/dependencies/dependency_scan.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/definitions/definition_statement.h"
#include "impact/dependencies/declared_names.h"
#include "impact/dependencies/declared_types.h"
#include "impact/dependencies/dependency_sources.h"
#include "impact/dependencies/imported_modules.h"
#include "impact/dependencies/masked_definitions.h"
#include "impact/dependencies/member_places.h"
#include "impact/dependencies/scope_nesting.h"
#include "impact/lexer/source_mask.h"
#include "pattern/text/pattern_rewrite.h"
#include "search/substring.h"

namespace prask {
namespace {

// The bytes that move the lexer out of code or back: quotes, '#', and the
// '/' of "//", "/*" and "*/". Over a stretch without them, masking changes
// nothing, or blanks the whole stretch when it lies inside a comment or a
// string that opened before it.
constexpr bool movesLexer(char c) { return c == '"' || c == '\'' || c == '`' || c == '#' || c == '/'; }

bool holdsLexerByte(std::string_view text) { return std::ranges::any_of(text, movesLexer); }

// Whether the statement of the masked body at `line_start` surely defines no
// `name`, judged from the unmasked body, so that most lines are passed over
// without masking their file. The masked statement's first occurrence of the
// name is one of the unmasked line's: where no byte before it moves the
// lexer, the bytes before it are the same in both, and a line whose every
// occurrence has bytes before it that no declaration begins with defines
// none of them. Where the whole statement, with all that its extent was read
// from, holds no such byte either, the masked statement is the unmasked one
// or all blanks.
bool surelyDefinesNot(std::string_view body, size_t line_start, std::string_view line, std::string_view name,
                      const LanguageProfile& language) {
    if (keysFunctionInLiteral(line, name)) return false;
    if (language.type_before_name && (declaresFunctionPointer(line, name) || declaresListedName(line, name))) {
        return false;
    }
    if (language.inline_modules && opensInlineModule(line, name)) return false;
    if (language.bodiless_functions && headsFunction(line, name, language)) return false;
    // An item of a grouped block (`const (`) stands indented, its type perhaps after it: `flagIndir flag = 1`.
    if (language.grouped_block_word && !line.empty() && isBlank(byteAt(line, 0)) &&
        trimBlanks(line).starts_with(name)) {
        return false;
    }
    bool admitted = false;
    for (size_t at = line.find(name); at != std::string_view::npos; at = line.find(name, at + 1)) {
        const std::string_view prefix = line.substr(0, at);
        if (holdsLexerByte(prefix)) return false;
        // An enum's items and a typedef's names follow what no declaration begins with; so does
        // a method of a class's own after its receiver (Ruby's `def self.name`)
        // ... and a property in a class head's constructor (Kotlin's `class Log(val path: String)`).
        admitted = admitted || mayPrecedeDefinition(prefix) || findWholeWord(prefix, "enum") ||
                   findWholeWord(prefix, "typedef") ||
                   (language.receiver_defs && trimBlanks(prefix).starts_with("def ")) ||
                   std::ranges::any_of(language.constructor_heads,
                                       [prefix](std::string_view head) { return findWholeWord(prefix, head).has_value(); });
    }
    if (!admitted) return true;
    std::string unused;  // no classes: nothing is blanked
    const std::string_view statement = definitionStatement(body, {}, line_start, unused).text;
    size_t read = line_start + statement.size();
    if (read < body.size() && body[read] == '\n') ++read;
    while (read < body.size() && (body[read] == ' ' || body[read] == '\t' || body[read] == '\r')) ++read;
    if (read < body.size()) ++read;  // the next line's first byte that is no blank
    if (holdsLexerByte(body.substr(line_start, read - line_start))) return false;
    // Any block might be an enum's or a typedef's, any line a typedef's
    // continued declarators, and the masked line holds code only: where the
    // line stands is not known here, and a line that might define is masked
    // and judged.
    if (language.type_before_name && declaresTypedName(line, name)) return false;
    return !isDefinitionLine(statement, name,
                             {.language = &language,
                              .block_head = "typedef enum",
                              .continues_typedef = true,
                              .code_only = true});
}

// Where more bare names are used than searched, the language's predeclared
// names, which only the seed's own file or an imported one may define, give
// up their places to the others, last first.
void yieldPredeclared(std::pmr::vector<UsedName>& used, const LanguageProfile& language) {
    size_t bare = std::ranges::count(used, Reach::Bare, &UsedName::reach);
    for (size_t i = used.size(); i-- > 0 && bare > kMaxDependencyPatterns;) {
        if (used[i].reach != Reach::Bare || !language.predeclared.contains(used[i].name)) continue;
        used.erase(used.begin() + static_cast<std::ptrdiff_t>(i));
        --bare;
    }
}

// Where `part` stands in `body`: the bytes it views, or else its first copy.
std::optional<UnitRange> rangeIn(std::string_view body, std::string_view part) {
    const auto from = reinterpret_cast<uintptr_t>(part.data());
    const auto base = reinterpret_cast<uintptr_t>(body.data());
    size_t start = from - base;
    if (from < base || from + part.size() > base + body.size()) start = body.find(part);
    if (start == std::string_view::npos) return std::nullopt;
    return UnitRange{start, start + part.size()};
}

}  // namespace

Result<DependencySearch> DependencySearch::prepare(Arena& arena, const SourceBodies& source_bodies,
                                                   std::span<const std::string_view> paths, uint32_t seed_document,
                                                   std::string_view seed_text, std::string_view symbol) {
    try {
        DependencySearch search(arena, paths);
        search.seed_document_ = seed_document;
        if (seed_text.empty()) return search;
        const std::string_view seed_path = paths[seed_document];
        const LanguageProfile& seed_language = profileOf(seed_path);
        search.markup_ = isMarkupPath(seed_path);
        char* masked_bytes = arena.allocateBytes(seed_text.size());
        const std::string_view masked_seed =
            maskSource(masked_bytes, seed_text, search.markup_, seed_language.lexer_rule);
        if (seed_language.blank_literal_words) seed_language.blank_literal_words({masked_bytes, masked_seed.size()});
        blankAttributes({masked_bytes, masked_seed.size()}, seed_language);
        LocalNames locals(&arena);
        if (Error e = collectLocalNames(masked_seed, symbol, seed_language, locals); e != Error::None) {
            return std::unexpected(e);
        }
        if (Error e = collectUsedNames(masked_seed, symbol, locals, search.used_, seed_language); e != Error::None) {
            return std::unexpected(e);
        }
        yieldPredeclared(search.used_, seed_language);
        // A family that reads some seeds by C's rules reaches members bare from the others (C++'s).
        const bool c_seed = seed_language.seed_reads_as_c && seed_language.seed_reads_as_c(seed_path, seed_text);
        search.members_unreachable_ = bareNamesReachNoMembers(seed_language) &&
                                      (seed_language.seed_reads_as_c == nullptr || c_seed);
        // A receiver's declared type leads its members (`struct afs_read *req`: `req->usage`).
        for (UsedName& name : search.used_) {
            if (name.reach != Reach::Receiver) continue;
            const DeclaredType type = declaredTypeOf(masked_seed, name.qualifier, seed_language);
            name.type = type.name;
            name.foreign_type = type.foreign;
        }
        for (const UsedName& name : search.used_) {
            if (name.reach != Reach::Bare) continue;
            if (search.names_.size() == kMaxDependencyPatterns) break;
            auto escaped = escapeRegexLiteral(name.name);
            if (!escaped) return std::unexpected(escaped.error());
            search.names_.push_back(name.name);
            search.called_.push_back(name.called);
            search.qualifies_.push_back(name.qualifies);
            search.tagged_.push_back(seed_language.tagged_names && name.tagged);
            search.predeclared_.push_back(seed_language.predeclared.contains(name.name));
            // A Ruby method's `empty?` ends in no word byte: no boundary after it.
            const bool ends_word = isWordByte(byteAt(name.name, name.name.size() - 1));
            search.patterns_.push_back("\\b" + *escaped + (ends_word ? "\\b" : ""));
        }
        // One read of the seed's file: a streamed body's next read may reuse its buffer.
        const std::string_view seed_body = source_bodies[seed_document];
        search.seed_range_ = rangeIn(seed_body, seed_text);
        if (search.names_.empty()) return search;
        if (seed_language.lexical_nesting && search.seed_range_) {
            const size_t feed = seed_body.rfind('\n', search.seed_range_->start);
            const size_t line_start = feed == std::string_view::npos ? 0 : feed + 1;
            for (const std::string_view owner : ownerNesting(seed_body, line_start, seed_language.owner_heads)) {
                search.seed_nesting_.push_back(arena.copy(owner));
            }
        }
        search.searches_.resize(search.names_.size());
        const std::vector<std::string_view> import_lines = importLines(seed_body, search.names_, seed_language);
        const std::vector<std::string_view> modules = importedModules(seed_body, seed_language);
        for (size_t p = 0; p < search.searches_.size(); ++p) {
            search.searches_[p].import_line = arena.copy(import_lines[p]);
            search.searches_[p].called = search.called_[p];
            search.searches_[p].module = std::ranges::find(modules, search.names_[p]) != modules.end();
            if (!seed_language.destructured_require) continue;
            if (auto module = seed_language.destructured_require(seed_body, search.names_[p])) {
                search.searches_[p].required_from = arena.copy(*module);
            }
        }
        std::vector<std::string_view> roots = projectRoots(paths, seed_path);
        search.filter_ = candidateFilter(roots.empty() ? std::string_view{} : roots.back(), seed_path);
        search.order_ = NearestOrder(paths, seed_document, std::move(roots), importedTargets(seed_body, seed_language),
                                    seed_language);
        search.unsettled_ = search.names_.size();
        search.unreachable_ = search.searches_;
        search.apart_files_ = ApartFiles(seed_path, seed_language);
        if (c_seed) search.findMacroDeclared(seed_body);
        return search;
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

std::vector<FileDefinition> DependencySearch::searchFile(PatternScreen& screen, std::string_view body,
                                                         uint32_t document, const LanguageProfile& language,
                                                         FileSearchScratch& scratch, uint64_t skipped) const {
    std::vector<FileDefinition> found;
    const uint64_t skipped_names[] = {skipped};
    screen.whichOccur(body, scratch.in_file, skipped_names);
    if (std::ranges::none_of(scratch.in_file, [](bool b) { return b; })) return found;

    // Only lines where a name's bytes stand can define it.
    scratch.line_starts.clear();
    for (size_t p = 0; p < names_.size(); ++p) {
        if (!scratch.in_file[p]) continue;
        for (Position at = findSubstring(body, 0, names_[p]); at; at = findSubstring(body, *at + 1, names_[p])) {
            const size_t start = body.rfind('\n', *at) == std::string_view::npos ? 0 : body.rfind('\n', *at) + 1;
            scratch.line_starts.push_back(start);
            const size_t end = body.find('\n', *at);
            if (end == std::string_view::npos) break;
            at = end;  // the next search starts on the next line
        }
    }
    std::ranges::sort(scratch.line_starts);
    scratch.line_starts.erase(std::unique(scratch.line_starts.begin(), scratch.line_starts.end()),
                              scratch.line_starts.end());

    scratch.defined.assign(names_.size(), false);
    std::optional<std::string_view> masked;  // masked when a line needs it, whole
    std::optional<MaskedDefinitions> definitions;
    // In the seed's own file, the classes around the seed, innermost first:
    // a name the body uses bare is its own class's member before another's.
    // Per name, the found entry that a nearer class's definition replaces.
    std::optional<TypeBlocks> blocks;
    std::vector<std::pair<size_t, size_t>> owners;
    constexpr size_t kNoEntry = SIZE_MAX;
    // {index in found, rank}; rank: the index of the seed's owner that holds the definition nearest, one past
    // them at file scope, two past them in another class.
    std::vector<std::pair<size_t, size_t>> provisional;
    const bool own_file =
        document == seed_document_ && seed_range_ && !language.owner_heads.empty() && !language.indented_owners;
    uint32_t number = 1;
    size_t counted = 0;  // line feeds before this offset are counted in `number`
    for (const size_t start : scratch.line_starts) {
        const size_t end = std::min(body.find('\n', start), body.size());
        const std::string_view line = body.substr(start, end - start);
        bool may_define = false;
        for (size_t p = 0; p < names_.size() && !may_define; ++p) {
            if (!scratch.in_file[p] || scratch.defined[p] || line.find(names_[p]) == std::string_view::npos) continue;
            // Markup files are masked beyond their comments and strings.
            may_define = markup_ || !surelyDefinesNot(body, start, line, names_[p], language);
        }
        if (!may_define) continue;
        if (!masked) {
            if (scratch.masking.size() < body.size()) scratch.masking.resize(body.size());
            masked = maskSource(scratch.masking.data(), body, markup_, language.lexer_rule);
            definitions.emplace(*masked, language, document == seed_document_ ? seed_range_ : std::nullopt);
            if (own_file) {
                blocks.emplace(*masked);
                owners = blocks->ownerBlocksAround(seed_range_->start, language.owner_heads);
            }
            if (!owners.empty()) provisional.assign(names_.size(), {kNoEntry, owners.size() + 2});
        }
        const std::string_view masked_line = masked->substr(start, end - start);
        screen.whichOccur(masked_line, scratch.in_line, skipped_names);
        number += static_cast<uint32_t>(std::count(body.begin() + counted, body.begin() + start, '\n'));
        counted = start;
        for (size_t p = 0; p < names_.size(); ++p) {
            if (!scratch.in_line[p] || scratch.defined[p] || !definitions->defines(start, masked_line, names_[p])) {
                continue;
            }
            // A call means a function (or a type, a macro), never a field or a variable alone.
            if (called_[p] && declaresValueOnly(masked_line, names_[p])) continue;
            // `name::item` reaches into a module, a namespace or a type, `struct name` a type's definition alone.
            if ((qualifies_[p] || tagged_[p]) && !declaresScope(masked_line, names_[p])) continue;
            if (tagged_[p] && forwardDeclares(masked_line, names_[p])) continue;
            if (language.type_before_name && leadsAnotherDeclarator(masked_line, names_[p])) continue;
            if (members_unreachable_ && definitions->definesMember(start, names_[p])) continue;
            if (!owners.empty()) {
                const auto held = blocks->ownerBlocksAround(start, language.owner_heads);
                size_t rank = owners.size();
                if (!held.empty()) {
                    const auto own = std::ranges::find(owners, held.front());
                    rank = own == owners.end() ? owners.size() + 1 : static_cast<size_t>(own - owners.begin());
                }
                auto& [index, best] = provisional[p];
                if (index != kNoEntry && rank >= best) continue;
                scratch.defined[p] = rank == 0;
                if (index != kNoEntry) {
                    found[index] = {static_cast<uint32_t>(p), number, std::string(line)};
                } else {
                    index = found.size();
                    found.push_back({static_cast<uint32_t>(p), number, std::string(line)});
                }
                best = rank;
                continue;
            }
            scratch.defined[p] = true;
            found.push_back({static_cast<uint32_t>(p), number, std::string(line)});
            if (!seed_nesting_.empty() && language.lexical_nesting) {
                const std::vector<std::string_view> scope =
                    definitionScope(*masked, start, masked_line, names_[p], language.owner_heads);
                found.back().distance = nestingDistance(seed_nesting_, scope);
                found.back().nested = found.back().distance == 0;
            }
            if (document != seed_document_ && document < paths_.size() &&
                keptToItsFile(body, start, line, names_[p], paths_[document], language)) {
                found.back().kept_to_file = !loadsFile(body, paths_[document], paths_[seed_document_], language);
            }
        }
    }
    return found;
}

void DependencySearch::findMacroDeclared(std::string_view seed_body) {
    macro_declared_.assign(names_.size(), DefinitionHit{});
    uint32_t number = 1;
    for (size_t start = 0; start < seed_body.size(); ++number) {
        const size_t end = std::min(seed_body.find('\n', start), seed_body.size());
        const std::string_view line = seed_body.substr(start, end - start);
        start = end + 1;
        if (line.empty() || !(isAsciiUpper(byteAt(line, 0)) || line.starts_with("static ") ||
                              namesDefiningMacro(line.substr(0, line.find_first_of(" (\t"))))) {
            continue;
        }
        for (size_t p = 0; p < names_.size(); ++p) {
            // A variable, which neither a call nor a tag (`struct device`) names.
            if (called_[p] || tagged_[p]) continue;
            if (macro_declared_[p].found || !declaresByMacro(line, names_[p])) continue;
            macro_declared_[p] = {arena_->copy(line), seed_document_, number, true};
        }
    }
}

static_assert(kMaxDependencyPatterns <= 64, "one bit a searched name");

uint64_t DependencySearch::settledNames() const {
    uint64_t settled = 0;
    for (size_t p = 0; p < searches_.size(); ++p) settled |= uint64_t{searches_[p].settled} << p;
    return settled;
}

bool DependencySearch::record(uint32_t document, std::span<const FileDefinition> definitions) {
    if (const size_t tier = order_.tier(document); tier > tier_) {
        tier_ = tier;
        for (NameSearch& search : searches_) {
            if (search.settled || !search.hit.found) continue;
            search.settled = true;
            --unsettled_;
        }
        if (unsettled_ == 0) return true;
    }
    // A predeclared name is defined only where the seed's file reaches: itself, its package, and a file it
    // imports the name from (`from locale import str`; `import locale` binds `locale` alone).
    const bool own = document == seed_document_ || filter_.package;
    const bool named = order_.named(document);
    const bool apart = document != seed_document_ && apart_files_.apart(paths_[document]);
    auto imports_name_from = [&](std::string_view import_line) {
        const std::vector<std::string> targets = importedTargets(import_line, profileOf(paths_[seed_document_]));
        return std::ranges::any_of(targets, [&](const std::string& target) {
            return namesPath(target, paths_[seed_document_], paths_[document]);
        });
    };
    for (const FileDefinition& definition : definitions) {
        NameSearch& search = searches_[definition.pattern];
        const bool reaches_predeclared =
            own || (named && !search.import_line.empty() && imports_name_from(search.import_line));
        if (search.settled || (predeclared_[definition.pattern] && !reaches_predeclared)) continue;
        const DefinitionHit hit{arena_->copy(definition.text), document, definition.line, true};
        // A macro or a `static` kept to another source file, or a copy apart from the body (a test's,
        // another platform's), is its row only where it reaches no other. Either still counts among the
        // name's definers: a name many files define is common.
        if ((definition.kept_to_file && !named) || apart) {
            unreachable_[definition.pattern].record(hit, paths_[document], false, names_[definition.pattern],
                                                    order_.includes(document), definition.distance,
                                                    definition.nested);
            if (search.countDefiner()) --unsettled_;
            continue;
        }
        if (search.record(hit, paths_[document], document == seed_document_, names_[definition.pattern],
                          order_.includes(document), definition.distance, definition.nested)) {
            --unsettled_;
        }
    }
    return unsettled_ == 0;
}

Result<DependencyResult> DependencySearch::finish(Arena& arena, const SourceBodies& source_bodies) {
    try {
        // Where the body reaches no definition of a name, the nearest it cannot reach is its row.
        for (size_t p = 0; p < unreachable_.size(); ++p) {
            if (searches_[p].hit.found || !unreachable_[p].hit.found) continue;
            searches_[p].hit = unreachable_[p].hit;
            searches_[p].import_score = unreachable_[p].import_score;
            searches_[p].hit_named = unreachable_[p].hit_named;
        }
        // A name the seed's file defines in no other way is declared there by a macro.
        for (size_t p = 0; p < macro_declared_.size(); ++p) {
            const DefinitionHit& hit = searches_[p].hit;
            if (macro_declared_[p].found && (!hit.found || hit.document != seed_document_)) {
                searches_[p].hit = macro_declared_[p];
            }
        }
        MaskedDocuments documents(arena, source_bodies, paths_, markup_);
        return selectDependencies(arena, used_, searches_, paths_, documents, seed_document_, members_unreachable_,
                                  seed_range_ ? std::optional<size_t>(seed_range_->start) : std::nullopt,
                                  seed_range_ ? seed_range_->end - seed_range_->start : 0);
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

Result<DependencyResult> findDependencies(Arena& arena, const SourceBodies& source_bodies,
                                          std::span<const std::string_view> paths, uint32_t seed_document,
                                          std::string_view seed_text, std::string_view symbol,
                                          const PatternScreenBuilder& build_screen) {
    Result<DependencySearch> search =
        DependencySearch::prepare(arena, source_bodies, paths, seed_document, seed_text, symbol);
    if (!search) return std::unexpected(search.error());
    if (search->searching()) {
        auto screen = build_screen(search->patterns());
        if (!screen) return std::unexpected(screen.error());
        try {
            FileSearchScratch scratch;
            for (const uint32_t document : search->candidates(source_bodies)) {
                const LanguageProfile& language = profileOf(paths[document]);
                const std::string_view body = source_bodies[document];
                if (search->record(document, search->searchFile(**screen, body, document, language, scratch))) {
                    break;
                }
            }
        } catch (const std::bad_alloc&) {
            return std::unexpected(Error::OutOfMemory);
        }
    }
    return search->finish(arena, source_bodies);
}

}  // namespace prask

#include "impact/dependencies/dependency_select.h"

#include <algorithm>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>

#include "impact/definitions/declaration_tests.h"
#include "impact/dependencies/declared_types.h"
#include "impact/dependencies/nearest_order.h"

namespace prask {
namespace {

// The file a selected name's defining line imports: found among the loaded
// paths resolved against the defining file's directory, else as written.
std::optional<uint32_t> importedDocument(std::string_view line, std::string_view from_path,
                                         std::span<const std::string_view> paths) {
    const auto quoted = quotedImportPath(line);
    if (!quoted) return std::nullopt;
    if (const auto resolved = resolveImportPath(from_path, *quoted)) {
        if (const auto index = indexOfName(paths, *resolved)) return static_cast<uint32_t>(*index);
    }
    if (const auto index = indexOfName(paths, *quoted)) return static_cast<uint32_t>(*index);
    return std::nullopt;
}

// The name of the record whose block holds the line (1-based) of the
// document's masked text; empty when none does.
std::string_view recordOfLine(MaskedDocuments& documents, uint32_t document, uint32_t line) {
    const std::string_view masked = documents.masked(document);
    size_t at = 0;
    for (uint32_t number = 1; number < line && at < masked.size(); ++number) {
        const size_t feed = masked.find('\n', at);
        if (feed == std::string_view::npos) return {};
        at = feed + 1;
    }
    return TypeBlocks(masked).recordAround(at, documents.language(document).record_heads).name;
}

}  // namespace

bool NameSearch::record(const DefinitionHit& definition, std::string_view path, bool in_seed_file,
                        std::string_view name, bool named, size_t distance, bool nested) {
    seen_here = true;
    ++definer_count;
    const uint16_t score = import_line.empty() ? 0 : importScore(import_line, path);
    const bool takes_parameters = called && !name.empty() && takesParameters(definition.line_text, name);
    if (!hit.found || score > import_score || (score == import_score && distance < hit_distance) ||
        (score == import_score && distance == hit_distance && takes_parameters && !hit_takes_parameters)) {
        hit = definition;
        hit.found = true;
        import_score = score;
        hit_takes_parameters = takes_parameters;
        hit_named = named;
        hit_distance = distance;
        hit_nested = nested;
    }
    if (in_seed_file || (import_line.empty() && definer_count >= kCommonDefinerCount)) settled = true;
    return settled;
}

bool NameSearch::countDefiner() {
    seen_here = true;
    ++definer_count;
    if (import_line.empty() && definer_count >= kCommonDefinerCount) settled = true;
    return settled;
}

Result<DependencyResult> selectDependencies(Arena& arena, std::span<const UsedName> used,
                                            std::span<const NameSearch> searches,
                                            std::span<const std::string_view> paths, MaskedDocuments& documents,
                                            uint32_t seed_document, bool members_only,
                                            std::optional<size_t> seed_at, size_t seed_size) {
    try {
        std::vector<std::optional<DependencyRow>> results(used.size());
        // The record around the seed, which `this` and `self` name, and its base.
        TypeBlocks::Record own_record;
        if (seed_at && members_only) {
            own_record = TypeBlocks(documents.masked(seed_document))
                             .recordAround(*seed_at, documents.language(seed_document).record_heads);
        }
        std::unordered_map<std::string_view, uint32_t> module_aliases;
        size_t pattern = 0;
        for (size_t i = 0; i < used.size() && pattern < searches.size(); ++i) {
            if (used[i].reach != Reach::Bare) continue;
            const NameSearch& search = searches[pattern++];
            const DefinitionHit& hit = search.hit;
            if (!hit.found) continue;
            // However common, a name is placed where a file the seed's file includes or imports defines it.
            const bool trusted = search.definer_count < kCommonDefinerCount || hit.document == seed_document ||
                                 !search.import_line.empty() || search.hit_named || search.hit_nested;
            if (!trusted) continue;
            // A name bound from a required module lives there, or outside the corpus.
            if (!search.required_from.empty() &&
                !namesPath(search.required_from, paths[seed_document], paths[hit.document])) {
                continue;
            }
            if (quotedImportPath(hit.line_text)) {
                // An import of a package outside the corpus says nothing about where the name lives.
                const auto imported = importedDocument(hit.line_text, paths[hit.document], paths);
                if (!imported) continue;
                module_aliases[used[i].name] = *imported;
            }
            if (search.module) continue;
            results[i] = DependencyRow{used[i].name, hit.document, hit.line};
        }
        for (size_t i = 0; i < used.size(); ++i) {
            if (used[i].reach == Reach::Bare) continue;
            uint32_t target = seed_document;
            uint32_t line = 0;
            if (used[i].reach == Reach::Module) {
                const auto alias = module_aliases.find(used[i].qualifier);
                if (alias == module_aliases.end()) continue;
                target = alias->second;
                line = firstDefinitionLine(documents.masked(target), documents.language(target), used[i].name,
                                           used[i].called);
            } else if (used[i].reach == Reach::Scope) {
                // A member of the type where the type's row lies, in the type's block.
                const auto type = std::ranges::find_if(used, [&](const UsedName& u) {
                    return u.reach == Reach::Bare && u.name == used[i].qualifier;
                });
                if (type == used.end()) continue;
                const auto& type_row = results[static_cast<size_t>(type - used.begin())];
                if (!type_row) continue;
                target = type_row->document;
                line = firstDefinitionLine(documents.masked(target), documents.language(target), used[i].name,
                                           used[i].called, false, used[i].qualifier);
            } else if (!used[i].foreign_type) {
                // A qualifier of a declared type reaches that type's members alone.
                std::string_view type = used[i].type;
                const bool own = type.empty() && (used[i].qualifier == "this" || used[i].qualifier == "self");
                if (own) type = own_record.name;
                line = firstDefinitionLine(documents.masked(target), documents.language(target), used[i].name,
                                           used[i].called, members_only && type.empty(), type);
                if (line == 0 && own && !own_record.base.empty()) {
                    line = firstDefinitionLine(documents.masked(target), documents.language(target), used[i].name,
                                               used[i].called, false, own_record.base);
                }
                // A value the body gives no type (`const req = npa(name)`) is no value of the seed's own record.
                if (line != 0 && !own && type.empty() && !own_record.name.empty() &&
                    recordOfLine(documents, target, line) == own_record.name) {
                    line = 0;
                }
            }
            if (line == 0) continue;
            std::string name(used[i].qualifier);
            name += '.';
            name += used[i].name;
            results[i] = DependencyRow{arena.copy(name), target, line};
        }
        // Past the cap, calls of the seed file's own functions are kept first, then other calls, then the
        // rest; the kept rows stay in the order of first use.
        std::vector<size_t> kept;
        for (size_t i = 0; i < results.size(); ++i) {
            if (results[i]) kept.push_back(i);
        }
        DependencyResult result;
        result.found = kept.size();
        if (kept.size() > kMaxDependencyRows) {
            // The lines of the seed's own text: what the body defines for itself (a macro) comes first.
            uint32_t first_line = 0, last_line = 0;
            if (seed_at) {
                const std::string_view masked = documents.masked(seed_document);
                const size_t start = std::min(*seed_at, masked.size());
                const size_t end = std::min(start + seed_size, masked.size());
                first_line = 1 + static_cast<uint32_t>(std::count(masked.begin(), masked.begin() + start, '\n'));
                last_line = first_line + static_cast<uint32_t>(std::count(masked.begin() + start, masked.begin() + end, '\n'));
            }
            auto rank = [&](size_t i) {
                const DependencyRow& row = *results[i];
                if (row.document == seed_document && row.line >= first_line && row.line <= last_line) return 0;
                return used[i].calls ? (row.document == seed_document ? 1 : 2) : 3;
            };
            std::ranges::stable_sort(kept, {}, rank);
            kept.resize(kMaxDependencyRows);
            std::ranges::sort(kept);
        }
        for (const size_t i : kept) result.rows.push_back(*results[i]);
        return result;
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace prask

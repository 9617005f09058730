// What the scan of one document found: its definition sites, dependent rows,
// comments and the kind evidence, each with what the later steps ask of it.
// Texts are still slices of its body: workers scan documents side by side and
// only the gathering, in document order, copies them into the report's arena.
#pragma once

#include <algorithm>
#include <cstdint>
#include <forward_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "impact/definitions/symbol_kind.h"
#include "impact/reach/file_imports.h"
#include "impact/reach/name_qualifier.h"
#include "impact/reach/unit_scope.h"
#include "impact/report/impact_report.h"

namespace prask {

// What qualifies one dependent's hit of the symbol, kept apart from the body:
// its word and its type in one string (every row keeps one use at least, and
// tens of thousands of rows wait for their judgement at once).
struct SymbolUse {
    QualifierKind kind = QualifierKind::Bare;
    bool scope = false;
    bool parent = false;
    uint32_t word_size = 0;
    std::string words;  // the word, then the type

    NameQualifier qualifier() const {
        const std::string_view both = words;
        return {kind, both.substr(0, word_size), scope, both.substr(word_size), parent};
    }
    bool operator==(const SymbolUse&) const = default;
};

// What qualifies a dependent row's hits in code, each form once, the first
// hit's first: a unit may write a field `f.Machine` before it calls the
// type `Machine(`, and reaches the seed through either.
using RowUses = std::vector<SymbolUse>;
inline constexpr size_t kMaxRowUses = 4;

inline void addRowUse(RowUses& uses, SymbolUse use) {
    if (uses.size() < kMaxRowUses && std::ranges::find(uses, use) == uses.end()) uses.push_back(std::move(use));
}

struct DocumentFindings {
    std::vector<DefinitionSite> sites;
    std::vector<UnitScope> site_scopes;    // of each site
    std::vector<std::string_view> site_units;  // of each local site, the name of its unit (one of `owners`)
    std::vector<DependentRow> dependents;  // `unit` is a slice of the matching header; the scope's owner one of `owners`
    std::vector<std::string_view> headers;  // the header line of each dependent's unit
    std::vector<RowUses> uses;              // of each dependent: what qualifies its hits
    std::forward_list<std::string> owners;  // owners' and holders' names copied out of the body (none: no allocation)
    std::optional<FileImports> imports;     // of a file with sites or dependents
    std::optional<FileImports> passes;      // of a file that passes names on (`export * from './m'`)
    bool holds_symbol = true;               // else the file is here for `passes` alone
    std::vector<CommentRow> comments;       // no more than the report keeps
    uint64_t comments_found = 0;
    KindEvidence kinds;
    Error error = Error::None;

    std::string texts;  // streamed: the texts, when the body does not stay

    // The texts, once the body they slice has moved from `from` to `to`.
    void rebase(std::string_view from, std::string_view to) {
        auto moved = [&](std::string_view& text) {
            if (!text.empty()) text = {to.data() + (text.data() - from.data()), text.size()};
        };
        for (CommentRow& row : comments) moved(row.text);
        for (DependentRow& row : dependents) moved(row.unit);
        for (std::string_view& header : headers) moved(header);
    }

    // Copies the texts out of the body, which is about to go. Consecutive
    // dependents of one unit share their header: it is copied once.
    void keepTexts() {
        size_t bytes = 0;
        for (const CommentRow& row : comments) bytes += row.text.size();
        for (size_t i = 0; i < headers.size(); ++i) {
            if (i == 0 || !sameText(headers[i], headers[i - 1])) bytes += headers[i].size();
        }
        texts.reserve(bytes);  // the copies below never move
        auto copy = [&](std::string_view text) {
            const size_t at = texts.size();
            texts.append(text);
            return std::string_view(texts).substr(at, text.size());
        };
        for (CommentRow& row : comments) row.text = copy(row.text);
        std::string_view from, to;
        for (size_t i = 0; i < headers.size(); ++i) {
            if (i == 0 || !sameText(headers[i], from)) {
                from = headers[i];
                to = copy(from);
            }
            headers[i] = to;
            DependentRow& row = dependents[i];
            if (!row.unit.empty()) row.unit = to.substr(static_cast<size_t>(row.unit.data() - from.data()), row.unit.size());
        }
    }

private:
    static bool sameText(std::string_view a, std::string_view b) { return a.data() == b.data() && a.size() == b.size(); }
};

}  // namespace prask

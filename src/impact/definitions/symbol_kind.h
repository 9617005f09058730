// The kind of a symbol, from its definition lines: a type when any line
// defines a type, else a function, else a value.
#pragma once

#include <string_view>

#include "impact/definitions/definition_rating.h"
#include "impact/report/impact_report.h"

namespace prask {

struct KindEvidence {
    bool type = false;
    bool function = false;
    bool value = false;

    // `line` is the site's line, its comments blanked; `name` the symbol;
    // `shape` what the rating said of its definition. Beyond the form, the
    // line's words tell, never a word the name holds: a function word where a
    // word starts (`fn `, `def `), else a type word right before the name
    // (`struct foo {`, `class Foo`, `type T`), or one given to it (`= class`), else a declaring
    // word (`const`, `let`, `var`) or an assignment.
    void add(std::string_view line, std::string_view name, const DefinitionShape& shape);

    void merge(const KindEvidence& other) {
        type = type || other.type;
        function = function || other.function;
        value = value || other.value;
    }

    SymbolKind kind() const {
        if (type) return SymbolKind::Type;
        if (function) return SymbolKind::Function;
        if (value) return SymbolKind::Value;
        return SymbolKind::Unknown;
    }
};

}  // namespace prask

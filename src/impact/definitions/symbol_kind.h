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

    // `line` is the site's line, its comments blanked; `shape` what the
    // rating said of its definition.
    void add(std::string_view line, const DefinitionShape& shape);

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

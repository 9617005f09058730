// The scan of one document for the symbol: each word-bounded hit is routed
// by its span and its file to the comments, the definition sites (rated, with
// their scope and standing) or the dependent rows (one per enclosing unit or
// line, with what qualifies each hit).
#pragma once

#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "impact/analysis/document_findings.h"
#include "impact/lexer/lexer.h"
#include "pattern/prefilter/byte_pair_plan.h"
#include "search/substring.h"

namespace prask {

class DocumentScan {
public:
    // `symbol` is matched byte for byte; its probe bytes are chosen once for every body.
    explicit DocumentScan(std::string_view symbol);

    // None when the body does not hold the symbol's bytes. `classes` holds
    // the body's span classes; a worker hands the same buffer for every file.
    std::unique_ptr<DocumentFindings> scan(uint32_t document, std::string_view body, std::string_view path,
                                           std::pmr::vector<SpanClass>& classes) const;

private:
    Error scanHits(uint32_t document, std::string_view body, std::string_view path, size_t first,
                   DocumentFindings& found, std::pmr::vector<SpanClass>& classes) const;
    // The next occurrence of the symbol at or after `from`, or npos.
    size_t findSymbol(std::string_view body, size_t from) const {
        if (symbol_.empty()) return body.find(symbol_, from);
        return findSubstringWithPair(body, from, symbol_, symbol_pair_).value_or(std::string_view::npos);
    }

    std::string_view symbol_;
    BytePair symbol_pair_;
};

}  // namespace prask

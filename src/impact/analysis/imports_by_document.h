// The imports of the files with definition sites or dependents, by document:
// who can reach what. A few of the files: a slot for every file would cost
// more.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "impact/reach/file_imports.h"
#include "impact/report/impact_report.h"

namespace prask {

class ImportsByDocument {
public:
    void reserve(size_t files) { files_.reserve(files); }
    // Documents are added in ascending order.
    void add(uint32_t document, FileImports imports) {
        files_.push_back({document, std::make_unique<FileImports>(std::move(imports))});
    }

    // None for a file without sites or dependents.
    const FileImports* of(uint32_t document) const {
        const auto at = std::ranges::lower_bound(files_, document, {}, &FileImportsOf::document);
        return at != files_.end() && at->document == document ? at->imports.get() : nullptr;
    }

    // Once the rows are judged, only the second hop asks for imports, and
    // only those of the files with a row kept: the others are let go before
    // the shared pass, which can take their memory.
    void keepRowFiles(std::span<const DependentRow> rows, size_t files) {
        std::vector<bool> kept(files, false);
        for (const DependentRow& row : rows) kept[row.document] = true;
        std::erase_if(files_, [&kept](const FileImportsOf& imports) { return !kept[imports.document]; });
    }

private:
    struct FileImportsOf {
        uint32_t document;
        std::unique_ptr<FileImports> imports;
    };
    std::vector<FileImportsOf> files_;  // by document, ascending
};

}  // namespace prask

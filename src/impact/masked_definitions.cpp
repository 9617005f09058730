#include "impact/masked_definitions.h"

#include <new>

#include "impact/declaration_tests.h"
#include "impact/definition_statement.h"

namespace prask {

bool MaskedDefinitions::defines(size_t line_start, std::string_view line, std::string_view name) {
    if (statement_line_ != line_start) {
        statement_ = definitionStatement(masked_, {}, line_start, scratch_).text;
        statement_line_ = line_start;
    }
    if (!isDefinitionLine(statement_, name)) return false;
    if (!isLabelLine(line, name)) return true;
    if (!units_) {
        Result<EnclosingUnits> built = EnclosingUnits::build(masked_);
        if (!built && built.error() == Error::OutOfMemory) throw std::bad_alloc();
        if (!built) return true;  // a body too large to index: taken as it reads
        units_.emplace(std::move(*built));
    }
    return !units_->find(line_start);
}

}  // namespace prask

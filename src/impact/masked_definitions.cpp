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
    Result<RatingContext> context = places_.contextAt(line_start);
    if (!context) throw std::bad_alloc();  // a body too large to index gives its language alone
    if (!isDefinitionLine(statement_, name, *context)) return false;
    if (!isLabelLine(line, name)) return true;
    Result<EnclosingUnits*> units = places_.units();
    if (!units) return true;  // a body too large to index: taken as it reads
    return !(*units)->find(line_start);
}

}  // namespace prask

// Definition statements, ratings and definition lines over arbitrary bytes:
// a statement is a piece of its body's window (or a blanked copy of one)
// that starts at its line, its last line lies inside it, a rating is 0 to 3
// and only a 3 can head a signature, and a whole analysis of the text as a
// C file and as a Python file gives sites within it.
//
// Byte 0 picks the name's length (1 to 8) taken from the text's start.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "impact/analyze_symbol.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/definitions/definition_rating.h"
#include "impact/definitions/definition_statement.h"
#include "impact/dependencies/masked_definitions.h"
#include "impact/lexer/lexer.h"
#include "impact/units/rating_context.h"
#include "fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const std::string_view body(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view name = body.substr(0, 1 + data[0] % 8);
    // The first byte's higher bits also pick the language the body is read as.
    constexpr std::string_view kEndings[] = {".x",  ".c",  ".java", ".js", ".rs", ".ex",
                                             ".py", ".go", ".rb",   ".sh", ".php"};
    const prask::LanguageProfile& language = prask::profileOf(kEndings[(data[0] >> 3) % std::size(kEndings)]);
    std::vector<prask::SpanClass> classes(body.size());
    prask::classifySpans(body, classes, language.lexer_rule);

    std::string scratch;
    prask::MaskedDefinitions masked(body, language);
    prask::BodyPlaces places(body, classes, language);
    for (size_t start = 0; start <= body.size();) {
        const size_t end = std::min(body.find('\n', start), body.size());
        for (const bool blank : {true, false}) {
            const prask::DefinitionStatement statement =
                prask::definitionStatement(body, blank ? std::span<const prask::SpanClass>(classes)
                                                       : std::span<const prask::SpanClass>(), start, scratch);
            check(statement.text.size() <= prask::kDefinitionLookAhead);
            check(statement.text.size() <= body.size() - start);
            check(statement.last_line >= start && statement.last_line <= start + statement.text.size());
            // Unblanked, a slice of the body from the line; a copy where a
            // conditional's later branches read as blanks.
            if (!blank) check(statement.text.data() == body.data() + start || statement.text.data() == scratch.data());
            const prask::Result<prask::RatingContext> context = places.contextAt(start);
            check(context.has_value());
            const prask::DefinitionShape shape = prask::rateDefinitionShape(statement.text, name, *context);
            check(shape.rating <= 3);
            check(!shape.signature || shape.rating == 3);
            check(shape.rating == prask::rateDefinition(statement.text, name, *context));
        }
        masked.defines(start, body.substr(start, end - start), name);
        if (end == body.size()) break;
        start = end + 1;
    }

    for (const std::string_view path : {"x.c", "x.py", "x.js", "X.java", "x.sh", "x.rb", "x.go", "x.rs", "x.php"}) {
        const std::vector<std::string_view> paths{path};
        const std::vector<std::string_view> bodies{body};
        const prask::Result<prask::ImpactReport> report = prask::analyzeSymbol(bodies, paths, name);
        check(report.has_value());
        const auto lines = static_cast<uint32_t>(std::count(body.begin(), body.end(), '\n') + 1);
        for (const prask::DefinitionSite& site : report->definition_sites) check(site.line >= 1 && site.line <= lines);
        for (const prask::DependencyRow& row : report->dependencies) {
            check(row.document == 0 && row.line >= 1 && row.line <= lines);
        }
    }
    return 0;
}

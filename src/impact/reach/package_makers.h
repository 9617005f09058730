// What the functions of one package make: each function no type owns that
// the package's files declare, with the named type of its first result, so
// that a value one of them made (Go's `c := NewConfig()`) has a type.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "impact/languages/language_profile.h"
#include "impact/reach/file_imports.h"

namespace prask {

class PackageMakers {
public:
    // Adds the functions `body`, the file at `path`, declares, read by
    // `language`; `imports`, the file's where the caller read them already
    // (they must outlive this), else read here where a type needs them.
    void add(std::string_view path, std::string_view body, const LanguageProfile& language,
             const FileImports* imports = nullptr);
    // Sorts what was added; call once, before resultOf.
    void seal();

    // The named type the function `function` returns first (its last word:
    // `Config` of `conf.Config`); empty for a result of no named type; none
    // when no file of the package declares the function.
    std::optional<std::string_view> resultOf(std::string_view function) const;

    // The type the methods named `method` return first, as written
    // (`*comment.Printer`: comment.Printer), where all of them write the
    // same; none where none is declared or they differ (`Tx`, `driver.Tx`).
    std::optional<std::string_view> methodResultOf(std::string_view method) const;

    // The type of the package's variable `name` as written (`policyTable`),
    // or the call that made it (`NewT(`); none when no file declares one.
    std::optional<std::string_view> variableOf(std::string_view name) const;

    // The type of the package's struct fields named `field` as written
    // (`packet.PrivateKey`), where all of them write the same; else none.
    // With it, the imports of the first file that declares one, which bind
    // its qualifier; none for a type written bare.
    struct FieldType {
        std::string_view type;
        const FileImports* imports = nullptr;
    };
    std::optional<FieldType> fieldOf(std::string_view field) const;

    // Whether a value of `type` has the methods of `owner`: it is that type,
    // or a struct of the package that embeds it, directly or through others.
    bool hasMethodsOf(std::string_view type, std::string_view owner) const;

    // Whether a value of the package's `type` has the methods of another
    // package's type: a struct it is or embeds (through the package's own
    // structs) embeds `q.Name` where `reaches(q, Name, the embedding file's
    // imports)` holds (Go's `type Delimiter struct {\n\tast.BaseInline`).
    using ForeignReach = std::function<bool(std::string_view qualifier, std::string_view name,
                                            const FileImports& imports)>;
    bool embedsForeign(std::string_view type, const ForeignReach& reaches) const;

private:
    std::vector<std::pair<std::string, std::string>> results_;  // function, type
    std::vector<std::pair<std::string, std::string>> methods_;  // method, type as written
    std::vector<std::pair<std::string, std::string>> variables_;  // variable, type or maker as written
    std::vector<std::pair<std::string, std::string>> fields_;  // field, type as written
    std::vector<const FileImports*> field_imports_;  // parallel to fields_ until sealed
    struct Embedded {
        std::string embedder;
        std::string type;        // its last name
        std::string qualifier;   // the package's name it is written with, if any (`ast` of `ast.BaseInline`)
        const FileImports* imports = nullptr;  // the embedding file's, where written with a qualifier
    };
    std::vector<Embedded> embedded_;
    std::vector<std::unique_ptr<FileImports>> imports_;  // of the files that embed another package's types
};

}  // namespace prask

/*
 * Gathers what a package's functions, methods, variables and fields are declared to give, and
 * which structs embed which types, then answers lookups by name. Call `add` for each file, then
 * `seal`, then the lookups by name, whose binary search needs the sorted lists. The two walks over
 * embedded types scan their list in whatever order it has. Answers are views into the lists, so
 * they hold only while the lists stay unchanged.
 */
#include "impact/reach/package_makers.h"

#include <algorithm>
#include <span>

namespace prask {

// Rows keep plain pointers to the file's imports, so a `file_imports` passed in must outlive this
// object's use. When none is passed, they are parsed at most once per call, and only when a row
// needs them.
void PackageMakers::add(std::string_view path, std::string_view body, const LanguageProfile& language,
                        const FileImports* file_imports) {
    if (language.add_function_results == nullptr) return;
    std::vector<FunctionResult> found;
    language.add_function_results(body, found);
    const FileImports* imports = file_imports;  // read once a struct holds another package's type
    auto read_imports = [&] {
        if (imports == nullptr) {
            // Held by pointer, so the object's address stays the same when `imports_` grows and
            // the rows can go on pointing to it.
            imports = imports_.emplace_back(std::make_unique<FileImports>(path, body, language, true)).get();
        }
        return imports;
    };
    for (const FunctionResult& result : found) {
        const std::string_view type = result.type.substr(result.type.rfind('.') + 1);  // npos + 1 == 0
        if (result.of == FunctionResult::Of::Method) {
            // Methods, variables and fields keep the type as written, `http.Client`; plain
            // functions and embedded types keep only `Client`.
            methods_.emplace_back(std::string(result.function), std::string(result.type));
        } else if (result.of == FunctionResult::Of::Variable) {
            variables_.emplace_back(std::string(result.function), std::string(result.type));
        } else if (result.of == FunctionResult::Of::Field) {
            fields_.emplace_back(std::string(result.function), std::string(result.type));
            // One entry is pushed per field, so both lists share an index. Null means the type is
            // written without a package; a dotted one needs its file's imports to tell what the
            // qualifier stands for.
            field_imports_.push_back(result.type.find('.') == std::string_view::npos ? nullptr : read_imports());
        } else if (result.embedder.empty()) {
            results_.emplace_back(std::string(result.function), std::string(type));
        } else {
            // `tls.Conn` is split into the qualifier `tls` and the type `Conn`.
            const size_t dot = result.type.rfind('.');
            std::string_view qualifier;
            if (dot != std::string_view::npos) {
                qualifier = result.type.substr(0, dot);
                // Called for its effect: it sets `imports`, which the row below stores.
                read_imports();
            }
            // The test is needed because `imports` may already be set, by the caller or an earlier
            // row, while null must mark a type of this package.
            embedded_.push_back({std::string(result.embedder), std::string(type), std::string(qualifier),
                                 qualifier.empty() ? nullptr : imports});
        }
    }
}

// The sorts are stable, so entries of one name stay in the order they were added, on which the
// lookups that take the first entry rely.
void PackageMakers::seal() {
    // One function of a name in a package; where build variants declare it
    // again, the first file's stands.
    for (auto* list : {&results_, &methods_, &variables_}) {
        std::ranges::stable_sort(*list, {}, [](const auto& result) { return std::string_view(result.first); });
    }
    // The fields with the imports of their files, in one order.
    std::vector<size_t> order(fields_.size());
    // Positions are sorted instead of the fields, so that the two parallel lists can be rearranged
    // alike. The strings are moved out only afterwards, since the sort still reads them.
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::ranges::stable_sort(order, {}, [&](size_t i) { return std::string_view(fields_[i].first); });
    std::vector<std::pair<std::string, std::string>> fields;
    std::vector<const FileImports*> imports;
    fields.reserve(order.size());
    imports.reserve(order.size());
    for (const size_t i : order) {
        fields.push_back(std::move(fields_[i]));
        imports.push_back(field_imports_[i]);
    }
    fields_ = std::move(fields);
    field_imports_ = std::move(imports);
}

namespace {

using Named = std::vector<std::pair<std::string, std::string>>;

// The entries of `list`, sorted by name, named `name`.
std::span<const std::pair<std::string, std::string>> entriesOf(const Named& list, std::string_view name) {
    // An unknown name gives an empty range.
    const auto [first, last] =
        std::ranges::equal_range(list, name, {}, [](const auto& entry) { return std::string_view(entry.first); });
    return {first, last};
}

std::string_view lastName(std::string_view type) { return type.substr(type.rfind('.') + 1); }  // npos + 1 == 0

// The type all entries write alike; none when there is none or they differ.
std::optional<std::string_view> agreedType(std::span<const std::pair<std::string, std::string>> found) {
    // A first entry whose type is empty or ends in '.' gives no answer, even if all agree on it.
    if (found.empty() || lastName(found.front().second).empty()) return std::nullopt;
    const std::string_view type = found.front().second;
    for (const auto& [name, other] : found) {
        if (other != type) return std::nullopt;
    }
    return type;
}

}  // namespace

// The first entry stands without a check that others agree.
std::optional<std::string_view> PackageMakers::resultOf(std::string_view function) const {
    const auto found = entriesOf(results_, function);
    if (found.empty()) return std::nullopt;
    return std::string_view(found.front().second);
}

// Structs are not told apart here: if two have a field `conn` of differing types, there is no
// answer.
std::optional<PackageMakers::FieldType> PackageMakers::fieldOf(std::string_view field) const {
    const auto found = entriesOf(fields_, field);
    const std::optional<std::string_view> type = agreedType(found);
    if (!type) return std::nullopt;
    // The first match's distance from the list's start is its index in `field_imports_` too. The
    // imports returned are those of that entry's file.
    return FieldType{*type, field_imports_[static_cast<size_t>(found.data() - fields_.data())]};
}

// The receiver's type is not stored, so a method name shared by several types answers only when
// all their results are written alike.
std::optional<std::string_view> PackageMakers::methodResultOf(std::string_view method) const {
    return agreedType(entriesOf(methods_, method));
}

std::optional<std::string_view> PackageMakers::variableOf(std::string_view name) const {
    const auto found = entriesOf(variables_, name);
    if (found.empty()) return std::nullopt;
    return std::string_view(found.front().second);
}

// Walks down level by level, starting with `type` itself: if A embeds B and B embeds C, then A has
// C's methods, found at depth 2. The bound on levels also ends a cycle.
bool PackageMakers::hasMethodsOf(std::string_view type, std::string_view owner) const {
    // Embedding runs a few levels deep at most; a cycle is no valid Go.
    constexpr int kMostLevels = 4;
    std::vector<std::string_view> level{type};
    for (int depth = 0; depth <= kMostLevels && !level.empty(); ++depth) {
        if (std::ranges::find(level, owner) != level.end()) return true;
        std::vector<std::string_view> below;
        for (const Embedded& embedded : embedded_) {
            if (std::ranges::find(level, std::string_view(embedded.embedder)) != level.end()) {
                below.emplace_back(embedded.type);
            }
        }
        level = std::move(below);
    }
    return false;
}

// Walks as `hasMethodsOf` does, but follows only types of this package. A type from another
// package is put to `reaches`, with the imports that explain its qualifier, and the first yes ends
// the walk.
bool PackageMakers::embedsForeign(std::string_view type, const ForeignReach& reaches) const {
    constexpr int kMostLevels = 4;
    std::vector<std::string_view> level{type};
    for (int depth = 0; depth <= kMostLevels && !level.empty(); ++depth) {
        std::vector<std::string_view> below;
        for (const Embedded& embedded : embedded_) {
            if (std::ranges::find(level, std::string_view(embedded.embedder)) == level.end()) continue;
            if (embedded.imports == nullptr) {
                // Null imports mark a type of this package, whose own embedded types are looked at
                // in the next round.
                below.emplace_back(embedded.type);
            } else if (reaches(embedded.qualifier, embedded.type, *embedded.imports)) {
                return true;
            }
        }
        level = std::move(below);
    }
    return false;
}

}  // namespace prask

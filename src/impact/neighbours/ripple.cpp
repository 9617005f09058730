#include "impact/neighbours/ripple.h"

#include <algorithm>
#include <bit>
#include <new>
#include <optional>
#include <tuple>
#include <unordered_map>

#include "common/bytes.h"
#include "impact/dependencies/dependency_sources.h"
#include "impact/files/built_copies.h"
#include "impact/files/file_class.h"
#include "impact/files/generated_header.h"
#include "impact/lexer/text_bytes.h"
#include "impact/neighbours/call_sites.h"
#include "impact/reach/joined_types.h"
#include "impact/reach/module_roots.h"
#include "impact/reach/package_names.h"
#include "impact/reach/passing_files.h"
#include "pattern/text/pattern_rewrite.h"

namespace prask {
namespace {

// The pattern that screens a file for calls of a name: `name (` where
// calls take brackets, else the name as a word (shell's command, Ruby's
// `name 2`), which callsOf then judges.
Result<std::string> callPattern(std::string_view name, const LanguageProfile& language) {
    auto escaped = escapeRegexLiteral(name);
    if (!escaped) return std::unexpected(escaped.error());
    // Type arguments may stand between the name and its '(' (`handler<R>(`).
    if (language.call_form == CallForm::Brackets && language.type_parameter_heads) {
        return "\\b" + *escaped + "\\s*(?:<[^;\\n]*>\\s*)?\\(";
    }
    const CallForm form = language.call_form;
    if (form == CallForm::Brackets) return "\\b" + *escaped + "\\s*\\(";
    return "\\b" + *escaped + (isWordByte(byteAt(name, name.size() - 1)) ? "\\b" : "");
}

// How a file reaches the units of one name: its best reach, and whether a
// may stays whatever other files reach (a function's, or a method's in a
// language that keeps such callers), or only while none is known to.
struct NameReach {
    Reachability reach = Reachability::Cannot;
    bool may_stays = false;
};

// A call on a value that the methods or the structs of the caller's package
// may type: one a method made (`pr := p.Printer()`, `p.Printer().Text(`,
// `new(Package).Parser().Parse(`), the method called on no import's name;
// or a field of a value its function does not type (`entity.PrivateKey.`,
// `keys[0].PrivateKey.`).
bool typedByPackage(const NameQualifier& call, const FileImports& imports) {
    if (call.kind == QualifierKind::Value && !call.field.empty()) return true;
    if (call.kind == QualifierKind::Word && call.type.empty()) {
        const size_t dot = call.word.find('.');
        return dot != std::string_view::npos && !imports.binds(call.word.substr(0, dot));
    }
    if (!call.type.ends_with('(')) return false;
    const std::string_view maker = call.type.substr(0, call.type.size() - 1);
    const size_t dot = maker.rfind('.');
    return dot != std::string_view::npos && !imports.binds(maker.substr(0, dot));
}

}  // namespace

Result<RippleSearch> RippleSearch::plan(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                        std::string_view extension, std::span<const std::string_view> paths,
                                        const PassingFiles& passing, const DefinerImports& definer_imports,
                                        const DocumentBody& body_of) {
    try {
        RippleSearch search;
        // What the functions of a method's package make (its folder's files,
        // or its file alone where a file is its own module), read once.
        auto makers_of = [&](uint32_t unit_document, const UnitScope& scope) -> const PackageMakers* {
            const std::string_view path = paths[unit_document];
            const LanguageProfile& language = profileOf(path);
            if (!scope.member || language.add_function_results == nullptr) return nullptr;
            const std::string_view folder = language.package_is_folder ? folderOf(path) : path;
            for (const auto& [known, makers] : search.makers_) {
                if (known == folder) return makers.get();
            }
            auto makers = std::make_unique<PackageMakers>();
            if (!language.package_is_folder) {
                makers->add(path, body_of(unit_document), language);
            } else {
                const std::string_view ending =
                    path.substr(path.rfind('.') == std::string_view::npos ? path.size() : path.rfind('.'));
                for (uint32_t document = 0; document < paths.size(); ++document) {
                    const std::string_view other = paths[document];
                    if (folderOf(other) == folder && other.ends_with(ending) && &profileOf(other) == &language) {
                        makers->add(other, body_of(document), language);
                    }
                }
            }
            makers->seal();
            search.reads_makers_ = true;
            return search.makers_.emplace_back(folder, std::move(makers)).second.get();
        };
        search.chosen_ = rippleNames(kept_rows, symbol, paths);
        search.extension_ = extension;
        const std::span<const std::string_view> searched =
            search.chosen_.names.empty() ? std::span<const std::string_view>() : paths;
        const ModuleRoots modules(searched, body_of, profileOf(extension));
        const PackageNames own_packages(searched, body_of, profileOf(extension));
        const LanguageProfile& language = profileOf(extension);
        if (!language.built_beside.empty() && !search.chosen_.names.empty()) {
            // Built output ranks after authored files; a copy of a source the
            // tree holds calls nothing its source does not.
            BuiltCopies copies(paths);
            search.built_.resize(paths.size());
            for (uint32_t document = 0; document < paths.size(); ++document) {
                const std::string_view path = paths[document];
                if (!sharesLanguage(path, extension) || !isSourcePath(path)) continue;
                search.built_[document] = copies.kindOf(path);
            }
        }
        for (size_t i = 0; i < search.chosen_.names.size(); ++i) {
            Result<std::string> pattern = callPattern(search.chosen_.names[i], language);
            if (!pattern) return std::unexpected(pattern.error());
            search.patterns_.push_back(std::move(*pattern));
            std::vector<Unit>& units = search.units_.emplace_back();
            for (const RippleUnit& unit : search.chosen_.units[i]) {
                const std::string_view path = paths[unit.document];
                std::vector<std::string_view> passed_by = passing.passing(search.chosen_.names[i], path);
                // A method's importers name its class, which a module may pass on by name.
                if (unit.scope.member && !unit.scope.owner.empty()) {
                    for (const std::string_view file : passing.passing(unit.scope.owner, path)) {
                        if (std::ranges::find(passed_by, file) == passed_by.end()) passed_by.push_back(file);
                    }
                }
                std::vector<std::string> own_names = ownNames(own_packages, path, passed_by);
                const FileImports* imports = definer_imports(unit.document);
                std::vector<JoinedAlias> joins =
                    unit.scope.member ? joinedAliasesOf(unit.document, unit.scope.owner, imports, paths, body_of)
                                      : std::vector<JoinedAlias>{};
                // A method its file defines once: a value of its module calls this one.
                const bool sole_method = unit.scope.member && !unit.scope.owner.empty() &&
                                         callsOf(body_of(unit.document), search.chosen_.names[i], profileOf(path))
                                                 .definitions == 1;
                units.push_back({path, unit.scope, imports, makers_of(unit.document, unit.scope),
                                 modules.packageOf(path), std::move(passed_by), passing.passingModule(path),
                                 std::move(own_names), std::move(joins), sole_method});
            }
        }
        return search;
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

bool RippleSearch::searches(uint32_t document, std::string_view path) const {
    if (empty()) return false;
    const bool dependent = document < chosen_.dependent_files.size() && chosen_.dependent_files[document];
    return !dependent && (document >= built_.size() || built_[document] != BuiltCopies::Kind::Copy) &&
           sharesLanguage(path, extension_) && isSourcePath(path);
}

RippleAnswer RippleSearch::firstCall(PatternScreen& screen, std::vector<bool>& occurs, std::string_view body,
                                     std::string_view path) const {
    occurs.resize(patterns_.size());
    screen.whichOccur(body, occurs);
    return judge(occurs, body, path, nullptr, nullptr);
}

RippleAnswer RippleSearch::judge(const std::vector<bool>& occurs, std::string_view body, std::string_view path,
                                 const PackageMakers* package_makers, const ImportedPackages* packages,
                                 const FileImports* file_imports) const {
    const LanguageProfile& language = profileOf(path);
    std::optional<FileImports> imports;
    std::optional<PackageMakers> makers;  // what the file's own functions and methods make
    UsePlace use{.path = path, .imports = nullptr, .body = body};
    RippleAnswer answer;
    std::optional<size_t> known, may_function, may_method;
    std::vector<std::optional<bool>> names_owner;  // of each unit of the name judged
    for (size_t i = 0; i < occurs.size() && !known; ++i) {
        if (!occurs[i]) continue;
        const NameCalls calls = callsOf(body, chosen_.names[i], language);
        if (calls.calls.empty()) continue;
        if (use.imports == nullptr) {
            if (file_imports == nullptr) file_imports = &imports.emplace(path, body, language, true);
            use.imports = file_imports;
            if (package_makers != nullptr) {
                use.makers = package_makers;
            } else if (language.add_function_results != nullptr && reads_makers_) {
                makers.emplace();
                makers->add(path, body, language, use.imports);
                makers->seal();
                use.makers = &*makers;
            }
            use.packages = packages;
        }
        NameReach best;
        use.defines_name = calls.defines;
        names_owner.assign(units_[i].size(), std::nullopt);
        for (const NameQualifier& call : calls.calls) {
            // A bare call reaches no method called on a receiver: a method of
            // the name leaves another file's function reachable
            // (`ReadDir(r.source, name)` in `func (r *ReadOnlyFs) ReadDir(`).
            // A call on a value reaches no function the file defines without a receiver
            // (`std.WithField(` in the file of `func WithField(`), where methods name one.
            const bool own = calls.defines && (call.kind == QualifierKind::Bare
                                                   ? calls.defines_free
                                                   : !language.receiver_methods || calls.defines_method);
            if (!reachesOtherFiles(call, own, use.imports)) continue;
            if (package_makers == nullptr && typedByPackage(call, *use.imports)) answer.typed_later = true;
            for (size_t u = 0; u < units_[i].size(); ++u) {
                const Unit& unit = units_[i][u];
                const LanguageProfile& unit_language = profileOf(unit.path);
                use.names_owner = &names_owner[u];
                const DefinitionPlace definition{unit.path,    chosen_.names[i], unit.scope,    unit.imports,
                                                 unit.makers,  unit.package,     unit.passed_by, unit.passed_as,
                                                 unit.own_names, unit.joins,  unit.sole_method};
                const Reachability reach = reachOf(definition, use, call, unit_language);
                if (reach != Reachability::Known && package_makers == nullptr &&
                    typedByOtherPackage(definition, use, call)) {
                    answer.typed_later = true;
                }
                // A receiver whose function writes its type names what it
                // calls, though what that type holds was not read.
                const bool typed_receiver =
                    call.kind == QualifierKind::Receiver && !call.parent && !call.type.empty();
                if (reach == Reachability::May && unit.scope.member && !typed_receiver &&
                    unit_language.may_method_callers == MayMethodCallers::Dropped) {
                    continue;  // the language's callers import or qualify what they call
                }
                if (reach < best.reach) best.reach = reach;
                if (reach == Reachability::May && (!unit.scope.member || typed_receiver ||
                                                   unit_language.may_method_callers == MayMethodCallers::Kept)) {
                    best.may_stays = true;
                }
            }
            if (best.reach == Reachability::Known) break;
        }
        if (best.reach == Reachability::Known) known = i;
        if (best.reach == Reachability::May && best.may_stays && !may_function) may_function = i;
        if (best.reach == Reachability::May && !best.may_stays) {
            if (!may_method) may_method = i;
            answer.may_methods |= static_cast<uint16_t>(1u << i);
        }
    }
    const std::optional<size_t> call = known ? known : may_function ? may_function : may_method;
    answer.typed_later = answer.typed_later && !known && reads_makers_;
    if (answer.typed_later) {
        for (size_t i = 0; i < occurs.size(); ++i) {
            if (occurs[i]) answer.occurring |= static_cast<uint16_t>(1u << i);
        }
        if (imports) answer.imports = std::make_shared<const FileImports>(std::move(*imports));
    }
    if (!call) return {.typed_later = answer.typed_later, .occurring = answer.occurring, .imports = answer.imports};
    answer.call = static_cast<int8_t>(*call);
    answer.reach = known ? Reachability::Known : Reachability::May;
    if (known || may_function) answer.may_methods = 0;
    answer.generated = isGeneratedPath(path) || hasGeneratedHeader(body);
    return answer;
}

RippleResult RippleSearch::gather(std::span<RippleAnswer> answers, std::span<const std::string_view> paths,
                                  const DocumentBody& body_of) const {
    if (body_of) {
        // What the methods of each package make, read once a package: the
        // units' packages were read when the search was planned.
        std::vector<std::pair<std::string_view, std::unique_ptr<PackageMakers>>> packages;
        std::unordered_map<std::string_view, std::vector<uint32_t>> by_folder;  // the documents of each folder
        auto package_of = [&](std::string_view folder, const LanguageProfile& language) -> const PackageMakers* {
            for (const auto& [known, makers] : makers_) {
                if (known == folder) return makers.get();
            }
            auto held = std::ranges::find(packages, folder, [](const auto& package) { return package.first; });
            if (held != packages.end()) return held->second.get();
            if (by_folder.empty()) {
                for (uint32_t other = 0; other < paths.size(); ++other) by_folder[folderOf(paths[other])].push_back(other);
            }
            auto makers = std::make_unique<PackageMakers>();
            if (const auto files = by_folder.find(folder); files != by_folder.end()) {
                for (const uint32_t other : files->second) {
                    if (&profileOf(paths[other]) == &language) makers->add(paths[other], body_of(other), language);
                }
            }
            makers->seal();
            return packages.emplace_back(folder, std::move(makers)).second.get();
        };
        // The folders of the tree, each with a path in it, for the imports that name them.
        std::vector<std::string_view> folders;
        // The package each import's target names (bindingKey and the language), none for no folder.
        std::unordered_map<std::string, const PackageMakers*> bound;
        std::vector<bool> occurs(patterns_.size());
        for (uint32_t document = 0; document < answers.size() && document < paths.size(); ++document) {
            if (!answers[document].typed_later) continue;
            for (size_t i = 0; i < occurs.size(); ++i) occurs[i] = (answers[document].occurring >> i & 1u) != 0;
            const std::string_view path = paths[document];
            const LanguageProfile& language = profileOf(path);
            // Reading a package below reads its files through body_of, which
            // may reuse the buffer this file's body came in: the judge and the
            // file's imports read a copy that outlives those reads.
            const std::string body(body_of(document));
            if (folders.empty()) {
                for (const std::string_view other : paths) {
                    if (&profileOf(other) != &language) continue;
                    if (folders.empty() || folderOf(folders.back()) != folderOf(other)) folders.push_back(other);
                }
            }
            std::optional<FileImports> read;
            const FileImports& imports = answers[document].imports != nullptr
                                             ? *answers[document].imports
                                             : read.emplace(path, body, language, true);
            // The package an import name binds: the deepest folder it names,
            // found once for each target that files bind a name to.
            const ImportedPackages imported = [&](std::string_view name) -> const PackageMakers* {
                std::string key = imports.bindingKey(name);
                if (key.empty()) return nullptr;
                key.append(reinterpret_cast<const char*>(&language), sizeof(&language));
                if (const auto held = bound.find(key); held != bound.end()) return held->second;
                std::string_view best;
                for (const std::string_view other : folders) {
                    if (folderOf(other).size() >= folderOf(best).size() && imports.bindsTo(name, other)) best = other;
                }
                const PackageMakers* makers = best.empty() ? nullptr : package_of(folderOf(best), language);
                bound.emplace(std::move(key), makers);
                return makers;
            };
            answers[document] =
                judge(occurs, body, path, package_of(folderOf(path), language), &imported, &imports);
        }
    }
    // Where a language keeps a file that only may reach a method only while
    // no file is known to reach it, the names known files call.
    uint16_t known_names = 0;
    for (const RippleAnswer& answer : answers) {
        if (answer.call != kNoCall && answer.reach == Reachability::Known) {
            known_names |= static_cast<uint16_t>(1u << answer.call);
        }
    }
    struct Listed {
        Reachability reach;
        bool generated;
        uint32_t document;
        size_t name;
    };
    std::vector<Listed> listed;
    for (uint32_t document = 0; document < answers.size(); ++document) {
        RippleAnswer& answer = answers[document];
        if (answer.call == kNoCall) continue;
        if (document < built_.size() && built_[document] == BuiltCopies::Kind::Output) answer.generated = true;
        size_t name = static_cast<size_t>(answer.call);
        if (answer.may_methods != 0) {
            const uint16_t open = answer.may_methods & static_cast<uint16_t>(~known_names);
            if (open == 0) continue;
            name = static_cast<size_t>(std::countr_zero(open));
        }
        listed.push_back({answer.reach, answer.generated, document, name});
    }
    std::ranges::stable_sort(listed, {}, [](const Listed& l) { return std::tuple(l.reach, l.generated); });
    RippleResult result;
    result.found = listed.size();
    for (const Listed& l : listed) {
        if (result.rows.size() == kMaxRippleRows) break;
        result.rows.push_back({chosen_.names[l.name], l.document});
    }
    return result;
}

Result<RippleResult> findRipple(std::span<const DependentRow> kept_rows, std::string_view symbol,
                                std::span<const std::string_view> bodies, std::span<const std::string_view> paths,
                                std::string_view extension, const PatternScreenBuilder& build_screen) {
    try {
        std::vector<std::optional<FileImports>> definers(bodies.size());
        const DefinerImports definer_imports = [&](uint32_t document) -> const FileImports* {
            if (!definers[document]) {
                definers[document].emplace(paths[document], bodies[document], profileOf(paths[document]));
            }
            return &*definers[document];
        };
        const DocumentBody body_of = [&](uint32_t document) { return bodies[document]; };
        const PassingFiles passing(paths, body_of, extension);
        Result<RippleSearch> search =
            RippleSearch::plan(kept_rows, symbol, extension, paths, passing, definer_imports, body_of);
        if (!search) return std::unexpected(search.error());
        if (search->empty()) return RippleResult{};
        auto screen = search->screen(build_screen);
        if (!screen) return std::unexpected(screen.error());
        std::vector<RippleAnswer> answers(bodies.size());
        std::vector<bool> occurs;
        for (uint32_t document = 0; document < bodies.size(); ++document) {
            if (search->searches(document, paths[document])) {
                answers[document] = search->firstCall(**screen, occurs, bodies[document], paths[document]);
            }
        }
        return search->gather(answers, paths, [&](uint32_t document) { return bodies[document]; });
    } catch (const std::bad_alloc&) {
        return std::unexpected(Error::OutOfMemory);
    }
}

}  // namespace prask

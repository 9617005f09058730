#include "impact/reach/reach_judgement.h"

#include <algorithm>
#include <optional>

#include "common/bytes.h"
#include "common/path.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// How many classes up a parent's chain is followed in one file.
constexpr int kParentHops = 4;

bool loads(const FileImports* imports, std::string_view path) { return imports != nullptr && imports->loads(path); }

// Whether `name` is bound to the definition: its file or folder, the
// import path its module gives its folder, a file that passes it on, or
// its package's own name for one of these.
bool bindsToDefinition(const FileImports& imports, std::string_view name, const DefinitionPlace& definition) {
    auto through = [&](std::string_view file) { return imports.bindsTo(name, file); };
    auto as_module = [&](const auto& passed) { return passed.first == name && imports.bindsTo(name, passed.second); };
    auto own_name = [&](const std::string& written) { return imports.bindsToWritten(name, written); };
    return imports.bindsTo(name, definition.path) ||
           (!definition.package.empty() && imports.bindsToPackage(name, definition.package)) ||
           std::ranges::any_of(definition.passed_by, through) || std::ranges::any_of(definition.passed_as, as_module) ||
           std::ranges::any_of(definition.own_names, own_name);
}

// Whether the mention of a class's name at `at` of the user's code names
// another module's class: its qualifier, or the bare name itself, is bound
// by an import to another module than the definition's (`z.ZodType`, z
// bound to `zod/v4`; `ZodType` imported from there).
bool namesAnotherModules(const DefinitionPlace& definition, const UsePlace& use, const LanguageProfile& language,
                         std::string_view word, size_t at) {
    const NameQualifier qualifier = qualifierBefore(use.body, at, language);
    std::string_view bound;
    if (qualifier.kind == QualifierKind::Word && !qualifier.scope) {
        bound = qualifier.word.substr(0, qualifier.word.find('.'));
    } else if (qualifier.kind == QualifierKind::Bare) {
        bound = word;
    }
    return !bound.empty() && use.imports->binds(bound) && !bindsToDefinition(*use.imports, bound, definition);
}

// Whether the user's code names the definition's class `word`: a mention
// that no import gives to another module, or a class named after it
// (`OperatorSubscriber`, `createOperatorSubscriber`).
bool names(const DefinitionPlace& definition, const UsePlace& use, std::string_view word) {
    if (word.empty()) return false;
    if (use.body.empty()) return use.imports == nullptr || use.imports->mayName(word);
    const LanguageProfile& language = profileOf(use.path);
    const bool upper = isAsciiUpper(byteAt(word, 0));
    for (size_t at = use.body.find(word); at != std::string_view::npos; at = use.body.find(word, at + 1)) {
        const size_t end = at + word.size();
        if (end < use.body.size() && isWordByte(byteAt(use.body, end))) continue;
        const bool whole = at == 0 || !isWordByte(byteAt(use.body, at - 1));
        const bool named_after = upper && at > 0 && isAsciiAlpha(byteAt(use.body, at - 1));
        if (!whole && !named_after) continue;
        if (named_after) return true;
        // Another name, where '$' joins one (`$ZodType`).
        if (language.dollar_word_byte && ((at > 0 && use.body[at - 1] == '$') ||
                                          (end < use.body.size() && use.body[end] == '$'))) {
            continue;
        }
        if (use.imports == nullptr || !namesAnotherModules(definition, use, language, word, at)) return true;
    }
    return false;
}

// Whether the user names the definition's type as a Go file sees it: bare in
// its own package, else as `pkg.Type` with pkg bound to the type's folder.
bool namesPackageType(const DefinitionPlace& definition, const UsePlace& use, bool same,
                      const LanguageProfile& language) {
    const std::string_view owner = definition.scope.owner;
    if (owner.empty()) return false;
    if (use.body.empty()) return true;
    for (size_t at = use.body.find(owner); at != std::string_view::npos; at = use.body.find(owner, at + 1)) {
        const size_t end = at + owner.size();
        if ((at > 0 && isWordByte(byteAt(use.body, at - 1))) ||
            (end < use.body.size() && isWordByte(byteAt(use.body, end)))) {
            continue;
        }
        const NameQualifier qualifier = qualifierBefore(use.body, at, language);
        if (qualifier.kind == QualifierKind::Bare && same) return true;
        if (qualifier.kind == QualifierKind::Word && use.imports != nullptr &&
            bindsToDefinition(*use.imports, qualifier.word, definition)) {
            return true;
        }
    }
    return false;
}

// Whether a method's result, as the user's file writes it (`*comment.Printer`
// with `comment` bound to the definition's folder; `Tx` in its own
// package), has the definition's methods.
bool makesOwner(const DefinitionPlace& definition, const UsePlace& use, std::string_view type, bool same) {
    const size_t dot = type.rfind('.');
    const bool in_package = dot == std::string_view::npos
                                ? same
                                : use.imports != nullptr && bindsToDefinition(*use.imports, type.substr(0, dot), definition);
    return in_package && definition.makers->hasMethodsOf(type.substr(dot + 1), definition.scope.owner);  // npos + 1 == 0
}

// Whether `name` is bound to the definition's Go package: by the import
// path its module gives the folder where one does (`example.com/md/ext/ast`
// is no import of the folder `ast`), else by the folder.
bool importsDefinitionPackage(const FileImports& imports, std::string_view name, const DefinitionPlace& definition) {
    return definition.package.empty() ? bindsToDefinition(imports, name, definition)
                                      : imports.bindsToPackage(name, definition.package);
}

// Whether a value of `type`, a type of the package `makers` reads, embeds
// the definition's type through a struct that embeds another package's type
// (`type Delimiter struct {\n\tast.BaseInline`, ast bound to the
// definition's folder, where BaseInline embeds the method's type).
bool embedsOwner(const DefinitionPlace& definition, const PackageMakers& makers, std::string_view type) {
    const PackageMakers& home = *definition.makers;
    return makers.embedsForeign(type, [&](std::string_view name, std::string_view embedded, const FileImports& imports) {
        return importsDefinitionPackage(imports, name, definition) && home.hasMethodsOf(embedded, definition.scope.owner);
    });
}

// A Go method called on a value a call made (`c := NewConfig()`, `x, err
// := conf.NewConfig()`, `template.New("x").Funcs(`): where the maker is a
// function of the method's package, its first result says whose method
// the call is (that type's, or a type's that a struct of the package
// embeds); a function of another package, or one no file of the package
// declares, says nothing. A method's value (`tx, err := db.BeginTx(`,
// `p.Printer().Text(`) is the method's type's where the user's own file,
// or the definition's package, declares methods of that name that all
// return a type with the definition's methods.
std::optional<Reachability> madeReach(const DefinitionPlace& definition, const UsePlace& use,
                                      std::string_view maker, bool same) {
    if (definition.makers == nullptr) return std::nullopt;
    maker.remove_suffix(1);  // its '('
    const size_t dot = maker.rfind('.');
    const std::string_view qualifier = dot == std::string_view::npos ? std::string_view{} : maker.substr(0, dot);
    const bool bound = !qualifier.empty() && use.imports != nullptr && use.imports->binds(qualifier);
    if (!qualifier.empty() && !bound && qualifier.find('.') == std::string_view::npos) {
        const std::string_view method = maker.substr(dot + 1);
        if (use.makers != nullptr) {
            const std::optional<std::string_view> type = use.makers->methodResultOf(method);
            if (type && makesOwner(definition, use, *type, same)) return Reachability::Known;
        }
        // The package's own type, written bare.
        const std::optional<std::string_view> type = definition.makers->methodResultOf(method);
        if (type && type->find('.') == std::string_view::npos &&
            definition.makers->hasMethodsOf(*type, definition.scope.owner)) {
            return Reachability::Known;
        }
        return std::nullopt;
    }
    const bool in_package = qualifier.empty() ? same : bound && bindsToDefinition(*use.imports, qualifier, definition);
    // A maker of the caller's package or of another that the caller imports
    // (`table := ast.NewTable()`, ast another package than the method's):
    // its result's struct may embed the method's type from there.
    const PackageMakers* other = nullptr;
    if (qualifier.empty() && !same) {
        other = use.makers;
    } else if (bound && !importsDefinitionPackage(*use.imports, qualifier, definition) && use.packages != nullptr) {
        other = (*use.packages)(qualifier);
    }
    if (other != nullptr && other != definition.makers) {
        const std::optional<std::string_view> type = other->resultOf(maker.substr(dot + 1));
        if (type && !type->empty() && embedsOwner(definition, *other, *type)) return Reachability::Known;
    }
    if (!in_package) return std::nullopt;
    const std::optional<std::string_view> type = definition.makers->resultOf(maker.substr(dot + 1));
    if (!type || type->empty()) return std::nullopt;
    return definition.makers->hasMethodsOf(*type, definition.scope.owner) ? Reachability::Known : Reachability::Cannot;
}

// A Go method called on a value of another declared type (`c := &Image{`,
// `list *ast.FootnoteList`): known where that type embeds the method's,
// through the structs of the method's package, of the caller's package
// (its own file's until its package is read) or of the package that its
// qualifier names; else the call is that type's own.
Reachability embeddingReach(const DefinitionPlace& definition, const UsePlace& use, std::string_view written,
                            bool same) {
    if (definition.makers == nullptr) return Reachability::Cannot;
    const std::string_view owner = definition.scope.owner;
    const size_t dot = written.rfind('.');
    const std::string_view type = written.substr(dot + 1);  // npos + 1 == 0
    const PackageMakers* makers = nullptr;
    if (dot == std::string_view::npos) {
        if (same) return definition.makers->hasMethodsOf(type, owner) ? Reachability::Known : Reachability::Cannot;
        makers = use.makers;
    } else {
        const std::string_view name = written.substr(0, dot);
        if (use.imports == nullptr || !use.imports->binds(name)) return Reachability::Cannot;
        if (importsDefinitionPackage(*use.imports, name, definition)) {
            return definition.makers->hasMethodsOf(type, owner) ? Reachability::Known : Reachability::Cannot;
        }
        if (use.packages != nullptr) makers = (*use.packages)(name);
    }
    return makers != nullptr && embedsOwner(definition, *makers, type) ? Reachability::Known : Reachability::Cannot;
}

// Whether a field of the type `field` declares, in a struct of the package
// `makers` reads, has the definition's methods: its type written bare is
// that package's, one written `q.T` is T of the package that q binds in the
// file that declares the field.
bool fieldTypeReaches(const DefinitionPlace& definition, const PackageMakers& makers,
                      const PackageMakers::FieldType& field, bool definition_package) {
    const size_t dot = field.type.rfind('.');
    if (dot == std::string_view::npos) {
        return definition_package ? definition.makers->hasMethodsOf(field.type, definition.scope.owner)
                                  : embedsOwner(definition, makers, field.type);
    }
    return field.imports != nullptr && importsDefinitionPackage(*field.imports, field.type.substr(0, dot), definition) &&
           definition.makers->hasMethodsOf(field.type.substr(dot + 1), definition.scope.owner);
}

// A Go method called on a field of a value whose type the caller's function
// does not say (`entity.PrivateKey.`, `p.data.Capabilities.`,
// `keys[0].PrivateKey.`): known where the fields of the name that the structs
// of the caller's package, of the method's, or of a package the caller's file
// imports declare, all of one type in each package, have the method's type
// in one of them. A field's type that lacks the method cannot hold the call.
bool fieldReaches(const DefinitionPlace& definition, const UsePlace& use, std::string_view field, bool same) {
    auto reaches = [&](const PackageMakers* makers, bool definition_package) {
        if (makers == nullptr) return false;
        const std::optional<PackageMakers::FieldType> type = makers->fieldOf(field);
        return type && fieldTypeReaches(definition, *makers, *type, definition_package);
    };
    if (reaches(use.makers, same) || (same && reaches(definition.makers, true))) return true;
    if (use.packages == nullptr || use.imports == nullptr) return false;
    for (const std::string_view name : use.imports->boundNames()) {
        const PackageMakers* makers = (*use.packages)(name);
        if (makers != nullptr && makers != use.makers && reaches(makers, makers == definition.makers)) return true;
    }
    return false;
}

// A Go method called on a name whose type its function declares (`x *big.Int`):
// known when that type is the method's, written bare in its package or
// through an import of its folder; else the call is another type's.
std::optional<Reachability> packageTypedReach(const DefinitionPlace& definition, const UsePlace& use,
                                              const NameQualifier& qualifier, bool same) {
    if (qualifier.type.empty() && same && qualifier.kind == QualifierKind::Word && definition.makers != nullptr &&
        !definition.scope.owner.empty()) {
        // A variable of the package (`var rfc6724policyTable = policyTable{`).
        if (const std::optional<std::string_view> type = definition.makers->variableOf(qualifier.word)) {
            if (type->ends_with('(')) return madeReach(definition, use, *type, same);
            // A package never names its own types through an import: `pkg.T` is another's.
            return type->find('.') == std::string_view::npos &&
                           definition.makers->hasMethodsOf(*type, definition.scope.owner)
                       ? Reachability::Known
                       : Reachability::Cannot;
        }
    }
    const std::string_view field = qualifier.kind == QualifierKind::Value ? qualifier.field
                                   : qualifier.kind == QualifierKind::Word && qualifier.word.find('.') != std::string_view::npos
                                       ? qualifier.lastWord()
                                       : std::string_view{};
    if (qualifier.type.empty() && !field.empty() && definition.makers != nullptr && !definition.scope.owner.empty() &&
        fieldReaches(definition, use, field, same)) {
        return Reachability::Known;
    }
    if (qualifier.type.empty() || definition.scope.owner.empty()) return std::nullopt;
    if (qualifier.type.ends_with('(')) return madeReach(definition, use, qualifier.type, same);
    const size_t dot = qualifier.type.rfind('.');
    const std::string_view type = dot == std::string_view::npos ? qualifier.type : qualifier.type.substr(dot + 1);
    if (type != definition.scope.owner) return embeddingReach(definition, use, qualifier.type, same);
    if (dot == std::string_view::npos) return same ? Reachability::Known : Reachability::Cannot;
    const bool bound = use.imports == nullptr || bindsToDefinition(*use.imports, qualifier.type.substr(0, dot), definition);
    return bound ? Reachability::Known : Reachability::Cannot;
}

// A method called on a local whose type the line that declares it says
// (`const c = new Config(`, `var c = new Config(`, `let c = Config::new(`),
// or that a maker of the definition's file made (`const c = makeConfig(`
// with `function makeConfig(): Config`, the maker bound to that file): known
// where that type is the method's. Another type may still inherit it, so
// the judgement is left to the other rules then, but for a receiver's field.
std::optional<Reachability> typedReach(const DefinitionPlace& definition, const UsePlace& use,
                                       const NameQualifier& qualifier) {
    const std::string_view owner = definition.scope.owner;
    if (qualifier.type.empty() || owner.empty()) return std::nullopt;
    std::string_view type = qualifier.type;
    if (type.ends_with('(')) {
        const std::string_view maker = type.substr(0, type.size() - 1);
        const size_t dot = maker.rfind('.');
        // Bare, the definition's file's own or bound to it; else through an import of that file.
        const std::string_view bound_name = dot == std::string_view::npos ? maker : maker.substr(0, dot);
        const bool bound = (dot == std::string_view::npos && use.path == definition.path) ||
                           (use.imports != nullptr && bindsToDefinition(*use.imports, bound_name, definition));
        if (!bound || definition.makers == nullptr) return std::nullopt;
        const std::optional<std::string_view> made = definition.makers->resultOf(maker.substr(dot + 1));
        if (!made || made->empty()) return std::nullopt;
        type = *made;
    }
    // A type of another module (`z.ZodType`, `ZodType` imported from there) is that module's class.
    const std::string_view bound = type.substr(0, type.find('.'));
    const bool others = !qualifier.type.ends_with('(') && use.imports != nullptr && use.imports->binds(bound) &&
                        !bindsToDefinition(*use.imports, bound, definition);
    type = type.substr(type.rfind('.') + 1);  // npos + 1 == 0
    if (const size_t scope = type.rfind("::"); scope != std::string_view::npos) type = type.substr(scope + 2);
    if (type == owner && !others) return Reachability::Known;
    // A field the class declares with another type (`#mutation: Mutation`)
    // holds that type's object: it calls this method only if it inherits it.
    if (qualifier.receiver_field) return Reachability::May;
    return std::nullopt;
}

// Whether the user imports the definition's module, a name its lines bind
// bound to that module or to one that passes its names on (`import * as z
// from "zod/v3"`), and calls on a value no other module's maker made (none
// typed it, or `z.string(` with z such a name).
bool importsDefinersModule(const DefinitionPlace& definition, const UsePlace& use, const NameQualifier& qualifier) {
    if (use.imports == nullptr) return false;
    if (!qualifier.type.empty()) {
        if (!qualifier.type.ends_with('(')) return false;
        const std::string_view bound = qualifier.type.substr(0, qualifier.type.find_first_of(".("));
        if (!bindsToDefinition(*use.imports, bound, definition)) return false;
    }
    return std::ranges::any_of(use.imports->boundNames(), [&](std::string_view name) {
        return bindsToDefinition(*use.imports, name, definition);
    });
}

// Go's packages: a folder is a package; another's unit is `pkg.Name`, pkg
// bound to that folder; a bare name is the caller's own package's; a name
// that starts lower-case stays in its folder; a method is called on a value,
// its type's: known where the caller declares the value with the method's
// type or names that type, else may.
Reachability packageReach(const DefinitionPlace& definition, const UsePlace& use, const NameQualifier& qualifier,
                          const LanguageProfile& language) {
    const bool same = folderOf(definition.path) == folderOf(use.path);
    const bool member = definition.scope.member != 0;
    if (!same && !isAsciiUpper(byteAt(definition.name, 0))) return Reachability::Cannot;
    const FileImports* imports = use.imports;
    switch (qualifier.kind) {
        case QualifierKind::Bare:
            if (member) return Reachability::Cannot;
            if (same) return Reachability::Known;
            return imports != nullptr && bindsToDefinition(*imports, ".", definition) ? Reachability::Known
                                                                                 : Reachability::Cannot;
        case QualifierKind::Word:
            if (imports != nullptr && imports->binds(qualifier.word)) {
                return !member && bindsToDefinition(*imports, qualifier.word, definition) ? Reachability::Known
                                                                                     : Reachability::Cannot;
            }
            break;
        case QualifierKind::Receiver:
        case QualifierKind::Value:
            break;
    }
    if (!member) return Reachability::Cannot;
    if (const std::optional<Reachability> typed = packageTypedReach(definition, use, qualifier, same)) return *typed;
    if (use.path == definition.path) return Reachability::Known;
    if (use.names_owner == nullptr) {
        return namesPackageType(definition, use, same, language) ? Reachability::Known : Reachability::May;
    }
    if (!*use.names_owner) *use.names_owner = namesPackageType(definition, use, same, language);
    if (**use.names_owner) return Reachability::Known;
    return Reachability::May;
}

// A method called through a receiver its function types (TypeScript's
// `this: MixedInParser`): known where a type it joins is the method's class
// or an alias of the classes mixed together that joins it. Where the
// method's class is mixed into others (an alias its file types receivers by
// joins it), a type never read may be another such alias (imported through
// another module); a class mixed into none is called through its own type
// alone.
Reachability typedReceiverReach(const DefinitionPlace& definition, const UsePlace& use, std::string_view type) {
    const bool mixed = std::ranges::any_of(definition.joins, &JoinedAlias::joins_owner);
    bool unread = false;
    for (const std::string_view name : joinedNames(type)) {
        if (name == definition.scope.owner) return Reachability::Known;
        const auto alias = std::ranges::find_if(definition.joins, [&](const JoinedAlias& joined) {
            return joined.name == name &&
                   (use.path == joined.file || use.imports == nullptr || use.imports->bindsTo(name, joined.file));
        });
        if (alias == definition.joins.end()) {
            unread = true;
        } else if (alias->joins_owner) {
            return Reachability::Known;
        }
    }
    return unread && mixed ? Reachability::May : Reachability::Cannot;
}

// Whether the user is known to see the definition: it is its file, shares
// its file's package, names its class (a member: a file may define several
// classes), or its lines load the file (a function).
bool knowsDefiner(const DefinitionPlace& definition, const UsePlace& use, const LanguageProfile& language) {
    if (use.path == definition.path) return true;
    if (language.folder_packages && folderOf(definition.path) == folderOf(use.path)) return true;
    if (definition.scope.member) return names(definition, use, definition.scope.owner);
    return loads(use.imports, definition.path);
}

// A function assigned to a member of a value's member (`inst._zod.check =
// (payload) => {`, holder `_zod`) is that object's: a call on a chain whose
// last link is the holder reaches it (`ch._zod.check(`, `f()._zod.check(`).
// A chain that ends in another member (`a.b.check(`, `this.pool.check(`),
// what a call returned (`z.string().check(`), a local a call made, a
// type's name, a name an import binds (a module: `z.check(`) or a bare call
// hold or name another object. A local, a parameter, `this` or an
// expression may hold the object (`const internals = inst._zod`): the code
// cannot tell.
Reachability holderReach(std::string_view holder, const NameQualifier& qualifier, const FileImports* imports) {
    switch (qualifier.kind) {
        case QualifierKind::Bare:
            return Reachability::Cannot;
        case QualifierKind::Receiver:
            return Reachability::May;
        case QualifierKind::Word:
            if (qualifier.lastWord() == holder) return Reachability::Known;
            if (qualifier.scope || qualifier.word.find('.') != std::string_view::npos || qualifier.namesType() ||
                qualifier.type.ends_with('(') || (imports != nullptr && imports->binds(qualifier.word))) {
                return Reachability::Cannot;
            }
            return Reachability::May;
        case QualifierKind::Value:
            if (qualifier.field == holder) return Reachability::Known;
            return qualifier.field.empty() && !qualifier.call_result ? Reachability::May : Reachability::Cannot;
    }
    return Reachability::May;
}

}  // namespace

bool typedByOtherPackage(const DefinitionPlace& definition, const UsePlace& use, const NameQualifier& qualifier) {
    std::string_view written = qualifier.type;
    if (written.empty() || definition.makers == nullptr || definition.scope.owner.empty() || use.imports == nullptr) {
        return false;
    }
    // A maker: the package that declares it says what it makes.
    if (written.ends_with('(')) written.remove_suffix(1);
    const size_t dot = written.rfind('.');
    if (written.substr(dot + 1) == definition.scope.owner) return false;  // npos + 1 == 0
    if (dot == std::string_view::npos) return folderOf(definition.path) != folderOf(use.path);
    const std::string_view name = written.substr(0, dot);
    return use.imports->binds(name) && !importsDefinitionPackage(*use.imports, name, definition);
}

Reachability reachOf(const DefinitionPlace& definition, const UsePlace& use, const NameQualifier& qualifier,
                     const LanguageProfile& language) {
    const UnitScope& scope = definition.scope;
    const bool own_file = use.path == definition.path;
    if (!own_file) {
        if (use.imports != nullptr && definition.imports != nullptr &&
            use.imports->buildsApartFrom(*definition.imports)) {
            return Reachability::Cannot;
        }
        if (scope.private_member || scope.module_own || scope.function_local) return Reachability::Cannot;
        if (scope.file_local) {
            return loads(use.imports, definition.path) || loads(definition.imports, use.path) ? Reachability::Known
                                                                                               : Reachability::Cannot;
        }
    }
    if (language.qualified_packages) return packageReach(definition, use, qualifier, language);
    const bool member = scope.member != 0;
    // A function no type owns, through a value where functions never are.
    const bool on_value = qualifier.kind == QualifierKind::Value || qualifier.kind == QualifierKind::Receiver ||
                          (qualifier.kind == QualifierKind::Word && !qualifier.scope);
    if (!member && on_value && language.free_functions_bare) return Reachability::Cannot;
    // A method bare, where methods are called on a value or a receiver alone.
    if (member && qualifier.kind == QualifierKind::Bare && !language.methods_bare) return Reachability::Cannot;
    if (own_file) return Reachability::Known;
    if (!scope.holder.empty()) return holderReach(scope.holder, qualifier, use.imports);
    switch (qualifier.kind) {
        case QualifierKind::Receiver:
            // `this.pick(`: an object's method, never a module's function.
            if (!member && !scope.in_block && language.bare_names_bound) return Reachability::Cannot;
            if (!member || scope.owner.empty()) return Reachability::May;
            if (qualifier.parent && !qualifier.type.empty()) {
                // `super.f(` reaches the class its class extends, or what that
                // one inherits: known where it is the owner or is named after
                // it, through the classes the caller's file declares.
                std::string_view parent = qualifier.type;
                for (int hop = 0; hop < kParentHops && !parent.empty(); ++hop) {
                    parent = parent.substr(parent.rfind('.') + 1);  // npos + 1 == 0
                    if (parent.ends_with(scope.owner)) return Reachability::Known;
                    if (language.class_parent == nullptr || use.body.empty()) break;
                    parent = language.class_parent(use.body, parent);
                }
                return Reachability::May;
            }
            if (names(definition, use, scope.owner)) return Reachability::Known;
            return qualifier.type.empty() ? Reachability::Cannot : typedReceiverReach(definition, use, qualifier.type);
        case QualifierKind::Word:
            // A name an import binds: a module, the definer's or another's.
            if (use.imports != nullptr && use.imports->binds(qualifier.word)) {
                return bindsToDefinition(*use.imports, qualifier.word, definition) ? Reachability::Known
                                                                             : Reachability::Cannot;
            }
            // Where another file's functions come only through imports, one
            // called on a name no import binds (a local, a parameter, a class:
            // `schema.pick(`, `Node.pick(`) is some value's method.
            // So is one on a chain (`adm.atom_.f(`) whose first word no import binds.
            if (!member && !scope.in_block && language.bare_names_bound && use.imports != nullptr &&
                !qualifier.scope && !use.imports->binds(qualifier.word.substr(0, qualifier.word.find('.')))) {
                return Reachability::Cannot;
            }
            // A type's or a namespace's name: a member of that type alone.
            if (qualifier.scope || qualifier.namesType()) {
                if (!member || scope.owner.empty()) return Reachability::May;
                return qualifier.lastWord() == scope.owner ? Reachability::Known : Reachability::Cannot;
            }
            [[fallthrough]];
        case QualifierKind::Value:
            // Where only imports bring another file's functions, what a call
            // returned (`z.object({}).pick(`) holds none, unless the call is
            // one of those that give a module (`require('./util').pick(`).
            // Nor does a receiver's field (`this.atom_.f(`): it holds an object.
            if (!member && !scope.in_block && language.bare_names_bound && qualifier.receiver_field) {
                return Reachability::Cannot;
            }
            if (!member && !scope.in_block && language.bare_names_bound && qualifier.call_result &&
                !language.module_calls.empty() &&
                std::ranges::find(language.module_calls, qualifier.type) == language.module_calls.end()) {
                return Reachability::Cannot;
            }
            if (!member) return Reachability::May;
            if (const std::optional<Reachability> typed = typedReach(definition, use, qualifier)) return *typed;
            // A value of a module the user imports, whose method of the name is this one alone
            // (`z.string().transform(`, `schema.optional().default(` beside `import * as z from "zod/v3"`).
            if (definition.sole_method && !use.defines_name && importsDefinersModule(definition, use, qualifier)) {
                return Reachability::Known;
            }
            return knowsDefiner(definition, use, language) ? Reachability::Known : Reachability::May;
        case QualifierKind::Bare:
            break;
    }
    if (member) return names(definition, use, scope.owner) ? Reachability::Known : Reachability::May;
    // A bare name an import binds is that import's.
    if (use.imports != nullptr && use.imports->binds(definition.name)) {
        return bindsToDefinition(*use.imports, definition.name, definition) ? Reachability::Known
                                                                             : Reachability::Cannot;
    }
    // Where a file names another's functions only through its imports, one
    // that binds none of the name calls its own or a global.
    if (language.bare_names_bound) {
        return use.imports != nullptr && bindsToDefinition(*use.imports, "*", definition) ? Reachability::Known
                                                                                            : Reachability::Cannot;
    }
    return knowsDefiner(definition, use, language) ? Reachability::Known : Reachability::May;
}

}  // namespace prask

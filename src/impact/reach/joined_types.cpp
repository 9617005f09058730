/*
 * Finds the aliases that a file's functions write as their receiver's type, and tells of each
 * whether it joins a given class. Each receiver type is split into the names it joins outside type
 * arguments, and each name is looked up first in the file itself, then in the files its imports
 * bind the name to. A name that neither place declares yields no alias. Members are compared by
 * their last word, or by what the alias's file binds that word to.
 */
#include "impact/reach/joined_types.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/files/file_class.h"
#include "impact/languages/language_profile.h"

namespace prask {
namespace {

// The last word of a qualified name (`B` of `ns.B`).
std::string_view lastWord(std::string_view name) { return name.substr(name.rfind('.') + 1); }  // npos + 1 == 0

// Only last words are compared, so `ns.Parser` joins the owner `Parser` whatever `ns` is.
bool joinsOwner(std::span<const std::string_view> members, std::string_view owner) {
    return std::ranges::any_of(members, [owner](std::string_view member) { return lastWord(member) == owner; });
}

}  // namespace

// Traced on `A & ns.B<T>`: the blank ends A, the '<' ends `ns.B`, kept as B, and T is passed over
// at depth 1. A name written twice is returned twice.
std::vector<std::string_view> joinedNames(std::string_view type) {
    std::vector<std::string_view> names;
    int depth = 0;  // type arguments, which join nothing of the receiver's
    size_t start = std::string_view::npos;
    for (size_t at = 0; at <= type.size(); ++at) {
        // A made-up '&' one past the end closes a name that runs to the end, as in plain `Parser`.
        const char c = at < type.size() ? type[at] : '&';
        const bool name_byte = isWordByte(static_cast<uint8_t>(c)) || c == '.' || c == '$';
        if (depth == 0 && name_byte && start == std::string_view::npos) start = at;
        // This comes before the depth changes, so that the '<' after a name still ends it at depth
        // 0.
        if (depth == 0 && !name_byte && start != std::string_view::npos) {
            names.push_back(lastWord(type.substr(start, at - start)));
            start = std::string_view::npos;
        }
        if (c == '<') ++depth;
        // The '>' of an arrow closes nothing: in `A<() => T> & B` it would otherwise bring the
        // depth to 0 and let T pass for a joined name.
        if (c == '>' && depth > 0 && (at == 0 || type[at - 1] != '=')) --depth;
    }
    return names;
}

// Each alias's `file` is a view taken from `paths`, so the text behind `paths` must outlive the
// result; its name is a copy, since `own` ends with this call.
std::vector<JoinedAlias> joinedAliasesOf(uint32_t document, std::string_view owner, const FileImports* imports,
                                         std::span<const std::string_view> paths,
                                         const std::function<std::string_view(uint32_t document)>& body_of) {
    std::vector<JoinedAlias> aliases;
    const std::string_view path = paths[document];
    const LanguageProfile& language = profileOf(path);
    if (owner.empty() || language.add_receiver_types == nullptr || language.add_joined_types == nullptr) {
        return aliases;
    }
    // A copy: reading another body may reuse the buffer this one came in.
    const std::string own(body_of(document));
    std::vector<std::string_view> types;
    language.add_receiver_types(own, types);
    std::vector<std::string_view> members;
    for (const std::string_view type : types) {
        for (const std::string_view name : joinedNames(type)) {
            // The class itself is no alias, and a name already listed keeps its first entry.
            if (name == owner || std::ranges::any_of(aliases, [name](const auto& a) { return a.name == name; })) {
                continue;
            }
            members.clear();
            language.add_joined_types(own, name, members);
            if (!members.empty()) {
                aliases.push_back({std::string(name), path, joinsOwner(members, owner)});
                continue;
            }
            if (imports == nullptr || !imports->binds(name)) continue;
            for (uint32_t other = 0; other < paths.size(); ++other) {
                const std::string_view other_path = paths[other];
                // The cheap tests come first, so a body is read only for a source file of the same
                // language that the import binds the name to.
                if (other == document || &profileOf(other_path) != &language || !isSourcePath(other_path) ||
                    !imports->bindsTo(name, other_path)) {
                    continue;
                }
                const std::string_view body = body_of(other);
                // `members` is still empty here: a name found in the file itself has left above,
                // and a round that goes on found nothing.
                language.add_joined_types(body, name, members);
                if (members.empty()) continue;
                // A class joined under a name of the alias's file (`Parser as ParserImpl`).
                bool joins = joinsOwner(members, owner);
                // The alias's file may rename the class: with `ParserImpl` among the members and
                // `Parser` as owner the names differ, but the binding leads back to `path`.
                if (!joins) {
                    const FileImports alias_imports(other_path, body, profileOf(other_path));
                    joins = std::ranges::any_of(members, [&](std::string_view member) {
                        return alias_imports.bindsTo(lastWord(member), path);
                    });
                }
                // An alias that does not join the owner is listed too, with false. The first file
                // in the order of `paths` that declares it ends the search.
                aliases.push_back({std::string(name), other_path, joins});
                break;
            }
        }
    }
    return aliases;
}

}  // namespace prask

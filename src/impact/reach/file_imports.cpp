/*
 * Turns the imports written in one file into path forms, and answers which paths they name and
 * which names they bind. The constructor does all the parsing, and the queries then only read.
 * Form and name text lies in one shared buffer: a form or a bound name is a slice of it by offset,
 * and a target is a run of consecutive forms. Paths are matched by whole components, more strictly
 * for targets relative to the importer.
 */
#include "impact/reach/file_imports.h"

#include <algorithm>
#include <span>

#include "common/bytes.h"
#include "common/path.h"
#include "impact/dependencies/dependency_sources.h"
#include "impact/dependencies/nearest_order.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// The path without the extension of its base name.
std::string_view stemOf(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    // A dot before the last slash belongs to a folder, so `a.b/c` stays whole.
    return dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ? path
                                                                                              : path.substr(0, dot);
}

// The path is `form`, or ends with '/' and `form`.
bool endsWithComponents(std::string_view path, std::string_view form) {
    // The form must begin at a component: `store` fits `src/store` but not `src/restore`. An empty
    // form fits nothing, else it would fit any path.
    if (form.empty() || !path.ends_with(form)) return false;
    return path.size() == form.size() || path[path.size() - form.size() - 1] == '/';
}

// A target written with another separator made a path: Python's leading
// dots climb (`..p.q`: ../p/q), PHP's '\' and Java's '.' part folders.
std::string asPath(std::string_view target, char separator) {
    std::string path;
    if (separator == '/') return std::string(target);
    size_t dots = 0;
    while (dots < target.size() && target[dots] == separator) ++dots;
    if (separator == '.' && dots > 0) {
        // One dot is the importer's own folder and each further one climbs a level: `.p` gives
        // `./p`, `...p` gives `../../p`. For other separators the leading ones are just dropped,
        // so `\A\B` gives `A/B`.
        path = dots == 1 ? "./" : "";
        for (size_t i = 1; i < dots; ++i) path += "../";
    }
    for (size_t i = dots; i < target.size(); ++i) path += target[i] == separator ? '/' : target[i];
    return path;
}

uint32_t wordHash(std::string_view word) {
    uint32_t hash = 2166136261u;  // FNV-1a
    for (const char c : word) hash = (hash ^ static_cast<uint8_t>(c)) * 16777619u;
    return hash;
}

// Whether a receiver word qualifies a name somewhere in the text (`this.x`,
// `self.x`, `this->x`, `super.x`), prose's "this." aside as far as a name
// must follow.
bool callsThroughReceiver(std::string_view body, const LanguageProfile& language) {
    auto qualifies = [body](std::string_view word) {
        for (size_t at = body.find(word); at != std::string_view::npos; at = body.find(word, at + 1)) {
            const size_t end = at + word.size();
            // The word must begin here: the `this` in `mythis.x` does not count.
            if (at > 0 && isWordByte(byteAt(body, at - 1))) continue;
            std::string_view rest = body.substr(end);
            if (rest.starts_with("?.")) rest.remove_prefix(2);
            else if (rest.starts_with("->")) rest.remove_prefix(2);
            else if (rest.starts_with('.')) rest.remove_prefix(1);
            else continue;
            if (!rest.empty() && (isAsciiAlpha(byteAt(rest, 0)) || rest[0] == '_' || rest[0] == '#')) return true;
        }
        return false;
    };
    return std::ranges::any_of(language.receiver_words, qualifies) ||
           std::ranges::any_of(language.parent_words, qualifies);
}

}  // namespace

FileImports::FileImports(std::string_view path, std::string_view body, const LanguageProfile& language,
                         bool text_stays) {
    // The words are kept only when the text will be gone and a receiver is used in it; otherwise
    // mayName answers true for any word.
    if (!text_stays && callsThroughReceiver(body, language)) keepWords(body);
    if (language.build_platforms) platforms_ = language.build_platforms(path, body);
    for (const std::string& target : importedTargets(body, language)) {
        loaded_.push_back(targetOf(path, target, '/', language.qualified_packages));
    }
    if (language.add_import_bindings) {
        std::vector<ImportBinding> bindings;
        // Declared outside the loop so that its state passes from line to line, as an import block
        // may span several. The lines must therefore be handed over in order.
        bool in_block = false;
        for (size_t start = 0; start < body.size();) {
            // Without a last newline `find` gives npos, which is cut to the body's size; `start`
            // then passes the end and the loop stops.
            const size_t end = std::min(body.find('\n', start), body.size());
            const std::string_view line = trimBlanks(body.substr(start, end - start));
            if (!line.empty()) language.add_import_bindings(line, in_block, bindings);
            start = end + 1;
        }
        for (const ImportBinding& binding : bindings) {
            if (binding.target.empty()) continue;
            // Python's `from p import *` loads a module or a package's folder,
            // every name of the module's own file too; JavaScript's
            // `export * from './p'` a file.
            const bool package = language.qualified_packages || (binding.name == "*" && binding.separator != '/');
            Target target = targetOf(path, binding.target, binding.separator, package, binding.name);
            target.whole_module = binding.name == "*";
            // An import relative to the file names that file alone; an
            // include's path may be found along an include path too.
            target.relative = binding.target.starts_with('.');
            // A binding without a name only loads its target. Both lists hold copies of the target
            // that share one run of forms.
            if (!binding.name.empty()) bindings_.push_back({keep(binding.name), target});
            loaded_.push_back(target);
        }
    }
    text_.shrink_to_fit();
    forms_.shrink_to_fit();
    loaded_.shrink_to_fit();
    bindings_.shrink_to_fit();
}

void FileImports::keepWords(std::string_view body) {
    words_kept_ = true;
    for (size_t at = 0; at < body.size();) {
        if (!isWordByte(byteAt(body, at))) {
            ++at;
            continue;
        }
        const size_t end = wordBytesEnd(body, at);
        const std::string_view word = body.substr(at, end - at);
        word_hashes_.push_back(wordHash(word));
        // The tails of a camel-case word are kept too: `getUserName` also gives `UserName` and
        // `Name`, so a name joined to a prefix is still found.
        for (size_t part = 1; part < word.size(); ++part) {
            if (isAsciiUpper(byteAt(word, part)) && isAsciiAlpha(byteAt(word, part - 1))) {
                word_hashes_.push_back(wordHash(word.substr(part)));
            }
        }
        at = end;
    }
    // Sorting comes first: `unique` drops only adjacent repeats, and mayName searches by halves.
    std::ranges::sort(word_hashes_);
    const auto repeated = std::ranges::unique(word_hashes_);
    word_hashes_.erase(repeated.begin(), repeated.end());
    word_hashes_.shrink_to_fit();
}

// False is certain for the words and tails kept; true may come from two words with one hash, so it
// only means the text is worth a closer look.
bool FileImports::mayName(std::string_view word) const {
    return !words_kept_ || std::ranges::binary_search(word_hashes_, wordHash(word));
}

// Gives an offset rather than a view, since a later append may move the buffer.
FileImports::Slice FileImports::keep(std::string_view text) {
    const Slice slice{text_.size(), text.size()};
    text_.append(text);
    return slice;
}

// Appends the target's forms one after another, so nothing else may add to `forms_` until they are
// counted. There are at most four, two spellings each with and without the member, which fits the
// 8-bit count.
FileImports::Target FileImports::targetOf(std::string_view path, std::string_view written, char separator,
                                          bool package, std::string_view member) {
    Target target;
    target.first_form = forms_.size();
    target.package = package;
    target.space = separator != '/';
    // An imported member may itself be a file: `q` from `p` gives the form `p/q` beside `p`. A
    // package target or `*` has no such form.
    const bool member_form = !package && !member.empty() && member != "*";
    auto add = [&](std::string_view form) {
        if (member_form) {
            const Slice slice = keep(form);
            text_ += '/';
            text_.append(member);
            // The slice starts at the form and runs over the slash and member just appended: `p`
            // and `q` make 1 + 1 + 1 = 3 bytes.
            forms_.push_back({slice.at, form.size() + 1 + member.size()});
        }
        forms_.push_back(keep(form));
    };
    const std::string as_path = asPath(written, separator);
    const bool as_written = !as_path.starts_with('.') && !as_path.empty();
    if (std::optional<std::string> resolved = resolveImportPath(path, as_path)) {
        const std::string_view folder = folderOf(path);
        const bool beside = !folder.empty() && resolved->size() == folder.size() + 1 + as_path.size() &&
                            resolved->starts_with(folder) && (*resolved)[folder.size()] == '/' &&
                            resolved->ends_with(as_path);
        // A target resolved right beside the importer is left out when its written form is kept:
        // for `b.h` in `src/a.c`, a path ending in `src/b.h` also ends in `b.h`, so the shorter
        // form covers both.
        if (!(beside && as_written)) add(*resolved);
    }
    if (as_written) add(as_path);
    target.form_count = static_cast<uint8_t>(forms_.size() - target.first_form);
    return target;
}

// One fitting form is enough. A target with no forms, such as a relative one that did not resolve,
// names no path.
bool FileImports::names(const Target& target, std::string_view path) const {
    const std::string_view folder = folderOf(path);
    const std::span<const Slice> forms(forms_.data() + target.first_form, target.form_count);
    return std::ranges::any_of(forms, [&](Slice slice) {
        const std::string_view form = text(slice);
        // A file beside or above the importer is that file, not another
        // tree's of the same path below (a package's built `dist/core/x.js`
        // beside its `src/core/x.ts`).
        if (target.relative) {
            if (target.package) return folder == form || (target.whole_module && stemOf(path) == form);
            return path == form || stemOf(path) == form || folder == form;
        }
        // A module's path may begin above the tree (`example.com/mod/store`: store/).
        if (target.package) {
            // Tested both ways, as either side may have more leading folders: `src/store` ends
            // with the form `store`, and the form `example.com/mod/store` ends with the folder
            // `store`.
            return endsWithComponents(folder, form) || endsWithComponents(form, folder) ||
                   (target.whole_module && endsWithComponents(stemOf(path), form));
        }
        // A package's folder names its files: its own file may pass on what they define.
        return endsWithComponents(path, form) || endsWithComponents(stemOf(path), form) ||
               endsWithComponents(folder, form) || (target.space && endsWithComponents(form, stemOf(path)));
    });
}

bool FileImports::loads(std::string_view path) const {
    return std::ranges::any_of(loaded_, [&](const Target& target) { return names(target, path); });
}

// The low 32 bits and the high 32 are separate sets, and two files build together only when they
// share a bit in both. Masks 0x100000001 and 0x100000002 share a high bit but no low one, so they
// build apart.
bool FileImports::buildsApartFrom(const FileImports& other) const {
    constexpr uint64_t kSystems = 0xffffffff;
    const uint64_t both = platforms_ & other.platforms_;
    return (both & kSystems) == 0 || (both & ~kSystems) == 0;
}

bool FileImports::binds(std::string_view name) const {
    return std::ranges::any_of(bindings_, [&](const Binding& binding) { return text(binding.name) == name; });
}

// Name and path must fit the same binding, as a name may be bound more than once to different
// targets.
bool FileImports::bindsTo(std::string_view name, std::string_view path) const {
    return std::ranges::any_of(bindings_, [&](const Binding& binding) {
        return text(binding.name) == name && names(binding.target, path);
    });
}

// Distinct names in the order of their first fitting binding. The views point into this object's
// text and must not outlive it.
std::vector<std::string_view> FileImports::namesBoundTo(std::string_view path) const {
    std::vector<std::string_view> found;
    for (const Binding& binding : bindings_) {
        const std::string_view name = text(binding.name);
        if (names(binding.target, path) && std::ranges::find(found, name) == found.end()) found.push_back(name);
    }
    return found;
}

// Two files with equal keys for a name bind it to the same forms with the same flags, in the same
// order. The key is empty when the name is not bound.
std::string FileImports::bindingKey(std::string_view name) const {
    std::string key;
    for (const Binding& binding : bindings_) {
        if (text(binding.name) != name) continue;
        const Target& target = binding.target;
        // The four flags make one character from `0` to `?`: a package target loaded whole gives 1
        // + 2, so `3`.
        key += static_cast<char>('0' + (target.package ? 1 : 0) + (target.whole_module ? 2 : 0) +
                                 (target.space ? 4 : 0) + (target.relative ? 8 : 0));
        for (size_t i = 0; i < target.form_count; ++i) {
            key += text(forms_[target.first_form + i]);
            // The zero byte keeps neighbouring forms apart: `a`, `bc` and `ab`, `c` would
            // otherwise give one key.
            key += '\0';
        }
        key += '\n';
    }
    return key;
}

std::vector<std::string_view> FileImports::boundNames() const {
    std::vector<std::string_view> found;
    for (const Binding& binding : bindings_) {
        const std::string_view name = text(binding.name);
        if (std::ranges::find(found, name) == found.end()) found.push_back(name);
    }
    return found;
}

// Compares whole forms, not path endings. A target written with a leading dot is held only as
// resolved, so `./p` itself is not found.
bool FileImports::bindsToWritten(std::string_view name, std::string_view written) const {
    return std::ranges::any_of(bindings_, [&](const Binding& binding) {
        if (text(binding.name) != name) return false;
        const std::span<const Slice> forms(forms_.data() + binding.target.first_form, binding.target.form_count);
        return std::ranges::any_of(forms, [&](Slice slice) { return text(slice) == written; });
    });
}

// As bindsToWritten, but only package targets count, so a file import of the same spelling does
// not answer.
bool FileImports::bindsToPackage(std::string_view name, std::string_view package) const {
    return std::ranges::any_of(bindings_, [&](const Binding& binding) {
        if (text(binding.name) != name || !binding.target.package) return false;
        const std::span<const Slice> forms(forms_.data() + binding.target.first_form, binding.target.form_count);
        return std::ranges::any_of(forms, [&](Slice slice) { return text(slice) == package; });
    });
}

}  // namespace prask

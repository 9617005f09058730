#include "impact/reach/file_imports.h"

#include <algorithm>
#include <array>

#include "common/bytes.h"
#include "common/path.h"
#include "impact/dependencies/dependency_sources.h"
#include "impact/dependencies/nearest_order.h"

namespace prask {
namespace {

// The path without the extension of its base name.
std::string_view stemOf(std::string_view path) {
    const size_t dot = path.rfind('.');
    const size_t slash = path.rfind('/');
    return dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) ? path
                                                                                              : path.substr(0, dot);
}

// A target written with another separator made a path: Python's leading
// dots climb (`..p.q`: ../p/q), PHP's '\' and Java's '.' part folders.
std::string asPath(std::string_view target, char separator) {
    std::string path;
    if (separator == '/') return std::string(target);
    size_t dots = 0;
    while (dots < target.size() && target[dots] == separator) ++dots;
    if (separator == '.' && dots > 0) {
        path = dots == 1 ? "./" : "";
        for (size_t i = 1; i < dots; ++i) path += "../";
    }
    for (size_t i = dots; i < target.size(); ++i) path += target[i] == separator ? '/' : target[i];
    return path;
}

}  // namespace

FileImports::FileImports(std::string_view path, std::string_view body, const LanguageProfile& language) {
    if (language.build_platforms) platforms_ = language.build_platforms(path, body);
    folder_ = keep(folderOf(path));
    for (const std::string& target : importedTargets(body, language)) {
        loaded_.push_back(targetOf(path, target, '/', language.qualified_packages));
    }
    if (language.add_import_bindings) {
        std::vector<ImportBinding> bindings;
        bool in_block = false;
        for (size_t start = 0; start < body.size();) {
            const size_t end = std::min(body.find('\n', start), body.size());
            const std::string_view line = trimBlanks(body.substr(start, end - start));
            if (!line.empty()) language.add_import_bindings(line, in_block, bindings);
            start = end + 1;
        }
        for (const ImportBinding& binding : bindings) {
            if (binding.target.empty()) continue;
            const bool package = language.qualified_packages || binding.name == "*";
            const Target target = targetOf(path, binding.target, binding.separator, package, binding.name);
            if (!binding.name.empty()) bindings_.push_back({keep(binding.name), target});
            loaded_.push_back(target);
        }
    }
    text_.shrink_to_fit();
    loaded_.shrink_to_fit();
    bindings_.shrink_to_fit();
}

FileImports::Slice FileImports::keep(std::string_view text) {
    const Slice slice{static_cast<uint32_t>(text_.size()), static_cast<uint32_t>(text.size())};
    text_.append(text);
    return slice;
}

FileImports::Target FileImports::targetOf(std::string_view path, std::string_view written, char separator,
                                          bool package, std::string_view member) {
    Target target;
    target.package = package;
    target.space = separator != '/';
    if (!package && !member.empty() && member != "*") target.member = keep(member);
    const std::string as_path = asPath(written, separator);
    target.path = keep(as_path);
    if (std::optional<std::string> resolved = resolveImportPath(path, as_path)) {
        target.has_resolved = true;
        const std::string_view folder = text(folder_);
        target.joined = !folder.empty() && resolved->size() == folder.size() + 1 + as_path.size() &&
                        resolved->starts_with(folder) && (*resolved)[folder.size()] == '/' &&
                        resolved->ends_with(as_path);
        if (!target.joined) target.resolved = keep(*resolved);
    }
    return target;
}

// A form read in place: up to three parts joined by '/'.
class FileImports::Form {
public:
    explicit Form(std::string_view part) { add(part); }
    Form(std::string_view first, std::string_view second) {
        add(first);
        add(second);
    }

    void add(std::string_view part) { parts_[count_++] = part; }
    bool empty() const { return count_ == 1 && parts_[0].empty(); }
    size_t size() const {
        size_t size = count_ - 1;
        for (size_t k = 0; k < count_; ++k) size += parts_[k].size();
        return size;
    }
    // Byte i from the end, 0 the last.
    char fromEnd(size_t i) const {
        for (size_t k = count_; k-- > 0;) {
            const std::string_view part = parts_[k];
            if (i < part.size()) return part[part.size() - 1 - i];
            i -= part.size();
            if (i == 0) return '/';
            --i;
        }
        return '\0';
    }

    // The form is `tail`, or ends with '/' and `tail`.
    bool endsWithComponents(const Form& tail) const {
        const size_t size = this->size();
        const size_t tail_size = tail.size();
        if (tail.empty() || tail_size > size) return false;
        for (size_t i = 0; i < tail_size; ++i) {
            if (fromEnd(i) != tail.fromEnd(i)) return false;
        }
        return tail_size == size || fromEnd(tail_size) == '/';
    }

private:
    std::array<std::string_view, 3> parts_;
    size_t count_ = 0;
};

template <typename Visit>
bool FileImports::anyForm(const Target& target, Visit visit) const {
    auto withMember = [&](Form form) {
        if (target.member.size != 0) {
            Form with = form;
            with.add(text(target.member));
            if (visit(with)) return true;
        }
        return visit(form);
    };
    if (target.has_resolved) {
        const Form resolved = target.joined ? Form(text(folder_), text(target.path)) : Form(text(target.resolved));
        if (withMember(resolved)) return true;
    }
    const std::string_view path = text(target.path);
    return !path.starts_with('.') && withMember(Form(path));
}

bool FileImports::names(const Target& target, std::string_view path) const {
    const Form file(path);
    const Form folder(folderOf(path));
    const Form stem(stemOf(path));
    return anyForm(target, [&](const Form& form) {
        // A module's path may begin above the tree (`example.com/mod/store`: store/).
        if (target.package) return folder.endsWithComponents(form) || form.endsWithComponents(folder);
        // A package's folder names its files: its own file may pass on what they define.
        return file.endsWithComponents(form) || stem.endsWithComponents(form) || folder.endsWithComponents(form) ||
               (target.space && form.endsWithComponents(stem));
    });
}

bool FileImports::loads(std::string_view path) const {
    return std::ranges::any_of(loaded_, [&](const Target& target) { return names(target, path); });
}

bool FileImports::buildsApartFrom(const FileImports& other) const {
    constexpr uint64_t kSystems = 0xffffffff;
    const uint64_t both = platforms_ & other.platforms_;
    return (both & kSystems) == 0 || (both & ~kSystems) == 0;
}

bool FileImports::binds(std::string_view name) const {
    return std::ranges::any_of(bindings_, [&](const Binding& binding) { return text(binding.name) == name; });
}

bool FileImports::bindsTo(std::string_view name, std::string_view path) const {
    return std::ranges::any_of(bindings_, [&](const Binding& binding) {
        return text(binding.name) == name && names(binding.target, path);
    });
}

}  // namespace prask

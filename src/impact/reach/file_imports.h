// What a file's import and include lines load and the names they bind, as
// paths of the tree: `#include "x.h"` loads x.h, Go's `sys "syscall"` binds
// `sys` to the folder syscall, Python's `from .p import f` loads ./p and
// binds f to it, Java's `import a.b.C;` binds C to a/b/C. And the platforms
// the file is built for, where its language says (Go's `_windows.go`).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "impact/languages/language_profile.h"

namespace prask {

class FileImports {
public:
    FileImports() = default;

    // The imports of the file at `path`, whose text is `body`. Unless
    // `text_stays`, what `mayName` needs of the text is kept too.
    FileImports(std::string_view path, std::string_view body, const LanguageProfile& language,
                bool text_stays = false);

    // Whether a line loads the file at `path`, or its folder where a line
    // loads a package (Go's imports, Java's `import a.b.*;`).
    bool loads(std::string_view path) const;

    // Whether a line binds `name` (`import x`, `sys "syscall"`), and to what.
    bool binds(std::string_view name) const;
    // Whether `name` is bound to the file at `path` (or its folder, for a package).
    bool bindsTo(std::string_view name, std::string_view path) const;

    // The names bound to the file at `path` (or its folder), each once.
    std::vector<std::string_view> namesBoundTo(std::string_view path) const;

    // What `name` is bound to, as one text: two files whose texts for a name
    // are equal bind it to the same paths (bindsTo answers alike). Empty
    // where no line binds it.
    std::string bindingKey(std::string_view name) const;

    // Every name a line binds, each once, in the lines' order.
    std::vector<std::string_view> boundNames() const;

    // Whether `name` is bound to a package of that import path, as written
    // (`example.com/shop/cart`).
    bool bindsToPackage(std::string_view name, std::string_view package) const;

    // Whether `name` is bound to a module of that path, as written without
    // resolving it (`zod/v4/core`).
    bool bindsToWritten(std::string_view name, std::string_view written) const;

    // Whether the two files are built for platforms that never meet.
    bool buildsApartFrom(const FileImports& other) const;

    // Whether the file's text may name `word` as a class's name is looked
    // for once the text is gone: the word whole, or, capitalised, the end of
    // a longer word after a letter (`OperatorSubscriber` names `Subscriber`).
    // Words are kept as hashes, so a false answer is sure and a true one
    // may be a collision's; they are kept only in a file that calls through
    // a receiver (`this.`, `self.`), the one use that asks, and any other
    // file answers true.
    bool mayName(std::string_view word) const;

private:
    // A slice of text_. Files with a row keep their imports until the report
    // is made, thousands of them on a large tree: their texts share one buffer.
    struct Slice {
        size_t at = 0;
        size_t size = 0;
    };
    // A target's forms (forms_[first_form, first_form + form_count)): its
    // path resolved against the file's folder and, unless it starts with
    // '.', the path as written; each also with '/' and a bound member first.
    // A resolved form that is the file's folder, '/' and the written path is
    // left out: whatever it names, the written path names too.
    struct Target {
        size_t first_form = 0;
        uint8_t form_count = 0;  // at most four
        bool package = false;  // names a folder
        // Every name of a module (`from p import *`): p's own file as well as its folder.
        bool whole_module = false;
        // A namespace's path (`A\\B\\C`, `a.b.C`), whose first parts may lie above the tree.
        bool space = false;
        // An import written relative to the file's folder (`./util`, `../p`,
        // Python's `.p`): its one form is a path of the tree from the run's
        // folder, matched whole.
        bool relative = false;
    };
    struct Binding {
        Slice name;
        Target target;
    };

    Target targetOf(std::string_view path, std::string_view target, char separator, bool package,
                    std::string_view member = {});
    Slice keep(std::string_view text);
    std::string_view text(Slice slice) const { return std::string_view(text_).substr(slice.at, slice.size); }
    bool names(const Target& target, std::string_view path) const;

    void keepWords(std::string_view body);

    uint64_t platforms_ = ~uint64_t{0};  // systems in the low half, architectures in the high half
    bool words_kept_ = false;
    std::vector<uint32_t> word_hashes_;  // sorted, each once
    std::string text_;
    std::vector<Slice> forms_;
    std::vector<Target> loaded_;
    std::vector<Binding> bindings_;
};

}  // namespace prask

// Which definitions a seed's body cannot reach, so that a namesake it can
// reach is its row: a macro or a `static` kept to a source file that the
// seed's file neither is nor includes (nor is included by), a test's copy for
// a body outside tests, another platform's copy (the kernel's `arch/m68k/` for
// a body outside it). Such a definition is still the row where the body
// reaches no other.
#pragma once

#include <cstddef>
#include <string_view>

#include "impact/languages/language_profile.h"

namespace prask {

// Whether the definition of `name` on `line`, which starts at `line_start`
// of `body` (the file at `path`), is kept to its file: outside a header, a
// macro (`#define`), or a definition with the file-local word before its
// name on its line or, GNU style, on the line above (`static int\nname (`).
bool keptToItsFile(std::string_view body, size_t line_start, std::string_view line, std::string_view name,
                   std::string_view path, const LanguageProfile& language);

// Whether the include and import lines of `body` (the file at `path`) load
// the file at `target`.
bool loadsFile(std::string_view body, std::string_view path, std::string_view target,
               const LanguageProfile& language);

// Whether a file's definitions lie apart from the seed's body whatever its
// lines include: a test file's for a seed outside tests, or one in a
// platform folder of the seed's language whose platform is neither the
// seed's nor one the seed's platform builds with.
class ApartFiles {
public:
    ApartFiles() = default;
    ApartFiles(std::string_view seed_path, const LanguageProfile& language);

    bool apart(std::string_view path) const;

private:
    bool seed_in_tests_ = false;
    const LanguageProfile* language_ = nullptr;
    std::string_view seed_platform_;  // the platform whose folder holds the seed, or empty
};

}  // namespace prask

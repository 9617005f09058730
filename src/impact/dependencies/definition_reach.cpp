/*
 * Judges from paths and text alone which definitions lie out of a seed body's reach. One check
 * reads the definition's line and the line above it, one matches a body's import targets against a
 * path, and one compares a file's path with the seed's. The last works out the seed's test status
 * and platform once, at construction, and every later query is measured against them.
 */
#include "impact/dependencies/definition_reach.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/dependencies/nearest_order.h"
#include "impact/files/file_class.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

bool endsWithAny(std::string_view path, std::span<const std::string_view> endings) {
    return std::ranges::any_of(endings, [path](std::string_view ending) { return path.ends_with(ending); });
}

// Whether `word` stands as a whole word in `text` before `name` does.
bool wordBefore(std::string_view text, std::string_view name, std::string_view word) {
    const std::optional<size_t> at = findWholeWordAt(text, name);
    // Where the name is absent, the whole text is searched.
    return findWholeWordAt(text.substr(0, at.value_or(text.size())), word).has_value();
}

bool definesMacro(std::string_view line) {
    std::string_view rest = trimBlanks(line);
    if (!rest.starts_with('#')) return false;
    rest = trimBlanks(rest.substr(1));
    // The byte after the six of `define` must end the word, so `# define X` passes and `#defined`
    // does not.
    return rest.starts_with("define") && (rest.size() == 6 || !isWordByte(byteAt(rest, 6)));
}

// The name of the first platform folder the path lies in (`m68k` of
// `arch/m68k/`), or empty.
std::string_view platformOf(std::string_view path, const LanguageProfile& language) {
    for (size_t at = 0; at < path.size(); at = path.find('/', at) + 1) {
        for (const std::string_view folder : language.platform_folders) {
            size_t here = at;
            std::string_view name;
            for (size_t start = 0; start <= folder.size();) {
                const size_t end = std::min(folder.find('/', start), folder.size());
                const size_t slash = path.find('/', here);
                const std::string_view wanted = folder.substr(start, end - start);
                name = slash == std::string_view::npos ? std::string_view{} : path.substr(here, slash - here);
                const bool matched =
                    !name.empty() && (wanted == "*" || wanted == name ||
                                      (wanted == "%" && std::ranges::find(language.platform_names, name) !=
                                                            language.platform_names.end()));
                if (!matched) {
                    name = {};
                    break;
                }
                here = slash + 1;
                start = end + 1;
            }
            if (!name.empty()) return name;
        }
        // Without this stop, npos + 1 would wrap to 0 and the walk would start over.
        if (path.find('/', at) == std::string_view::npos) break;
    }
    return {};
}

bool isTestPath(std::string_view path) { return isTestOrGeneratedPath(path) && !isGeneratedPath(path); }

}  // namespace

bool keptToItsFile(std::string_view body, size_t line_start, std::string_view line, std::string_view name,
                   std::string_view path, const LanguageProfile& language) {
    // A header's definitions reach whatever includes it, so even a macro there is not kept.
    if (endsWithAny(path, language.header_endings)) return false;
    if (language.preprocessor && definesMacro(line)) return true;
    const std::string_view word = language.file_local_word;
    if (word.empty()) return false;
    if (wordBefore(line, name, word)) return true;
    // GNU style: the name leads its line, its return type and storage on the line above.
    if (line.empty() || !line.starts_with(name) || line_start < 2) return false;
    // The feed ending the line above is at line_start - 1, so the search starts one byte before
    // it. In `static int\nname (`, line_start is 11 and the line above is bytes 0 to 9.
    const size_t above = body.rfind('\n', line_start - 2);
    const size_t from = above == std::string_view::npos ? 0 : above + 1;
    return findWholeWordAt(body.substr(from, line_start - 1 - from), word).has_value();
}

bool loadsFile(std::string_view body, std::string_view path, std::string_view target,
               const LanguageProfile& language) {
    const std::vector<std::string> targets = importedTargets(body, language);
    return std::ranges::any_of(targets, [&](const std::string& t) { return namesPath(t, path, target); });
}

// The platform is a view into seed_path and the language is held by pointer, so both must outlive
// this object.
ApartFiles::ApartFiles(std::string_view seed_path, const LanguageProfile& language)
    : seed_in_tests_(isTestPath(seed_path)), language_(&language), seed_platform_(platformOf(seed_path, language)) {}

bool ApartFiles::apart(std::string_view path) const {
    // This goes one way: a seed in tests still reaches other tests and the code outside them.
    if (!seed_in_tests_ && isTestPath(path)) return true;
    if (language_ == nullptr || language_->platform_folders.empty()) return false;
    const std::string_view platform = platformOf(path, *language_);
    // A file outside all platform folders is shared by all; a seed outside them has an empty
    // platform, which differs from every named one.
    if (platform.empty() || platform == seed_platform_) return false;
    // "x86_64 x86": the seed's platform builds with the other's folders too.
    return std::ranges::none_of(language_->platform_kin, [&](std::string_view kin) {
        // Kinship is one-way: by `x86_64 x86` an x86_64 seed reaches x86 files, not the reverse.
        const size_t blank = kin.find(' ');
        return kin.substr(0, blank) == seed_platform_ && kin.substr(blank + 1) == platform;
    });
}

}  // namespace prask

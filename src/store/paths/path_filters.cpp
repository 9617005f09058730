/*
 * Decides from the path alone whether a file passes a query's filters, and sorts paths into
 * source, documentation and data. testPathFilters runs its tests in a row and stops at the first
 * that fails; its glob tests go through matchPathGlob and its class tests through classifyPath.
 * classifyPath tries name globs, then the extension, then documentation folders and stems, and the
 * first stage with an answer decides. No state is kept between calls: what they share is constant
 * tables.
 */
#include "store/paths/path_filters.h"

#include <array>
#include <optional>
#include <utility>

#include "common/path.h"
#include "corpus/glob_match.h"
#include "store/paths/file_type_globs.h"

namespace prask::store {
namespace {

// The two tables read `pattern` differently: rows of kClassGlobs go through matchPathGlob, while
// rows of kExtensions are compared for equality, so a wildcard there would be plain text.
struct ClassRow {
    std::string_view pattern;  // a glob (class globs) or an extension
    FileClass file_class;
};

// Tried in order; the first matching row decides. No glob holds '/', so each
// is matched against the base name.
constexpr ClassRow kClassGlobs[] = {
    {"shard.yml", FileClass::Source},
    {"CMakeLists.txt", FileClass::Source},
    {"meson_options.txt", FileClass::Source},
    {"docker-compose.yml", FileClass::Source},
    {"docker-compose.*.yml", FileClass::Source},
    {"*.tf.json", FileClass::Source},
    {"*.tfvars.json", FileClass::Source},
    {"COPYING", FileClass::Documentation},
    {"COPYING[.-]*", FileClass::Documentation},
    {"COPYRIGHT", FileClass::Documentation},
    {"COPYRIGHT[.-]*", FileClass::Documentation},
    {"EULA", FileClass::Documentation},
    {"EULA[.-]*", FileClass::Documentation},
    {"licen[cs]e", FileClass::Documentation},
    {"licen[cs]e.*", FileClass::Documentation},
    {"LICEN[CS]E", FileClass::Documentation},
    {"LICEN[CS]E[.-]*", FileClass::Documentation},
    {"*[.-]LICEN[CS]E*", FileClass::Documentation},
    {"NOTICE", FileClass::Documentation},
    {"NOTICE[.-]*", FileClass::Documentation},
    {"PATENTS", FileClass::Documentation},
    {"PATENTS[.-]*", FileClass::Documentation},
    {"UNLICEN[CS]E", FileClass::Documentation},
    {"UNLICEN[CS]E[.-]*", FileClass::Documentation},
    {"agpl[.-]*", FileClass::Documentation},
    {"gpl[.-]*", FileClass::Documentation},
    {"lgpl[.-]*", FileClass::Documentation},
    {"AGPL-*[0-9]*", FileClass::Documentation},
    {"APACHE-*[0-9]*", FileClass::Documentation},
    {"BSD-*[0-9]*", FileClass::Documentation},
    {"CC-BY-*", FileClass::Documentation},
    {"GFDL-*[0-9]*", FileClass::Documentation},
    {"GNU-*[0-9]*", FileClass::Documentation},
    {"GPL-*[0-9]*", FileClass::Documentation},
    {"LGPL-*[0-9]*", FileClass::Documentation},
    {"MIT-*[0-9]*", FileClass::Documentation},
    {"MPL-*[0-9]*", FileClass::Documentation},
    {"OFL-*[0-9]*", FileClass::Documentation},
    {"*.[0-9lnpx]", FileClass::Documentation},
    {"*.[0-9][cEFMmpSx]", FileClass::Documentation},
    {"README*", FileClass::Documentation},
    {"*README", FileClass::Documentation},
    {"alire.toml", FileClass::Data},
    {"Dvcfile", FileClass::Data},
    {"composer.lock", FileClass::Data},
    {"package-lock.json", FileClass::Data},
    {"Cargo.lock", FileClass::Data},
    {"*.xml.dist", FileClass::Data},
};

// By extension, byte for byte (letter case matters), ordered by length.
constexpr ClassRow kExtensions[] = {
    {"Z", FileClass::Data},
    {"ps", FileClass::Documentation},
    {"po", FileClass::Documentation},
    {"md", FileClass::Documentation},
    {"ly", FileClass::Documentation},
    {"br", FileClass::Data},
    {"xz", FileClass::Data},
    {"gz", FileClass::Data},
    {"mdc", FileClass::Documentation},
    {"typ", FileClass::Documentation},
    {"txt", FileClass::Documentation},
    {"ins", FileClass::Documentation},
    {"dtx", FileClass::Documentation},
    {"bib", FileClass::Documentation},
    {"sty", FileClass::Documentation},
    {"cls", FileClass::Documentation},
    {"ltx", FileClass::Documentation},
    {"tex", FileClass::Documentation},
    {"ssa", FileClass::Documentation},
    {"scd", FileClass::Documentation},
    {"rst", FileClass::Documentation},
    {"eps", FileClass::Documentation},
    {"pod", FileClass::Documentation},
    {"org", FileClass::Documentation},
    {"mdx", FileClass::Documentation},
    {"pdf", FileClass::Documentation},
    {"mkd", FileClass::Documentation},
    {"ily", FileClass::Documentation},
    {"asc", FileClass::Documentation},
    {"txz", FileClass::Data},
    {"dvc", FileClass::Data},
    {"edn", FileClass::Data},
    {"log", FileClass::Data},
    {"svg", FileClass::Data},
    {"csv", FileClass::Data},
    {"cml", FileClass::Data},
    {"cfg", FileClass::Data},
    {"usd", FileClass::Data},
    {"zst", FileClass::Data},
    {"xml", FileClass::Data},
    {"dtd", FileClass::Data},
    {"xsl", FileClass::Data},
    {"ini", FileClass::Data},
    {"xsd", FileClass::Data},
    {"xjb", FileClass::Data},
    {"rng", FileClass::Data},
    {"sch", FileClass::Data},
    {"bz2", FileClass::Data},
    {"lz4", FileClass::Data},
    {"yml", FileClass::Data},
    {"tgz", FileClass::Data},
    {"tsv", FileClass::Data},
    {"mkdn", FileClass::Documentation},
    {"rdoc", FileClass::Documentation},
    {"wiki", FileClass::Documentation},
    {"adoc", FileClass::Documentation},
    {"dita", FileClass::Documentation},
    {"text", FileClass::Documentation},
    {"texi", FileClass::Documentation},
    {"mdwn", FileClass::Documentation},
    {"toml", FileClass::Data},
    {"link", FileClass::Data},
    {"yaml", FileClass::Data},
    {"conf", FileClass::Data},
    {"lzma", FileClass::Data},
    {"usdc", FileClass::Data},
    {"zstd", FileClass::Data},
    {"usda", FileClass::Data},
    {"xslt", FileClass::Data},
    {"json", FileClass::Data},
    {"lock", FileClass::Data},
    {"tbz2", FileClass::Data},
    {"swap", FileClass::Data},
    {"diff", FileClass::Data},
    {"cbor", FileClass::Data},
    {"path", FileClass::Data},
    {"mdown", FileClass::Documentation},
    {"scdoc", FileClass::Documentation},
    {"jsonc", FileClass::Data},
    {"json5", FileClass::Data},
    {"slice", FileClass::Data},
    {"timer", FileClass::Data},
    {"jsonl", FileClass::Data},
    {"sarif", FileClass::Data},
    {"scope", FileClass::Data},
    {"mount", FileClass::Data},
    {"xhtml", FileClass::Data},
    {"patch", FileClass::Data},
    {"plist", FileClass::Data},
    {"creole", FileClass::Documentation},
    {"device", FileClass::Data},
    {"ndjson", FileClass::Data},
    {"target", FileClass::Data},
    {"config", FileClass::Data},
    {"socket", FileClass::Data},
    {"textile", FileClass::Documentation},
    {"ditaval", FileClass::Documentation},
    {"ditamap", FileClass::Documentation},
    {"service", FileClass::Data},
    {"markdown", FileClass::Documentation},
    {"asciidoc", FileClass::Documentation},
    {"taskpaper", FileClass::Documentation},
    {"mediawiki", FileClass::Documentation},
    {"automount", FileClass::Data},
    {"org_archive", FileClass::Documentation},
    {"entitlements", FileClass::Data},
};

// Compared with equalsFolded, so entries have to be lower case. The whole folder name must agree:
// "Docs" does, "docs-old" does not.
constexpr std::string_view kDocumentationDirs[] = {"doc", "man", "docs", "manual", "javadoc", "groovydoc",
                                                   "documentation"};

// Lower case for the same reason, and without a dot, because the text compared ends before the
// base name's first dot.
constexpr std::string_view kDocumentationStems[] = {
    "acknowledgments", "acknowledgements", "authors", "changelog", "changes",  "citation",    "code_of_conduct",
    "contributing",    "contributors",     "credits", "faq",       "governance", "hacking",   "history",
    "install",         "maintainers",      "news",    "roadmap",   "security", "thanks",      "todo"};

// The length of "entitlements", the longest entry of kExtensions. A longer entry added there would
// not be found until this grows with it.
constexpr size_t kLongestExtension = 12;

// Bytes outside 'A' to 'Z', those of multi-byte UTF-8 characters included, come back unchanged,
// whatever the locale.
unsigned char lowerAscii(unsigned char byte) { return byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte; }

// Folds `text` alone, so `lower` must hold no capitals: one there could not match anything.
bool equalsFolded(std::string_view text, std::string_view lower) {
    if (text.size() != lower.size()) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        if (lowerAscii(static_cast<unsigned char>(text[i])) != static_cast<unsigned char>(lower[i])) return false;
    }
    return true;
}

// A path that ends in '/' has an empty base name.
std::string_view baseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// 7 covers the bits of the three classes: a mask of 8 has none of them and so imposes no filter.
bool hasClassBits(uint8_t mask) { return (mask & 7) != 0; }

// The class value is the bit number: mask 5 (binary 101) holds Source (bit 0) and Data (bit 2) but
// not Documentation.
bool classBitSet(uint8_t mask, FileClass file_class) { return ((mask >> static_cast<unsigned>(file_class)) & 1) != 0; }

// The text after the last dot decides: "a.tar.gz" is looked up as "gz" and ".md" as "md". A name
// without a dot, or with nothing after it, has no extension, and classifyPath goes on to its next
// stage.
std::optional<FileClass> classByExtension(std::string_view base) {
    const size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == base.size()) return std::nullopt;
    const std::string_view extension = base.substr(dot + 1);
    // Spares the table scan for a suffix too long to equal a row.
    if (extension.size() > kLongestExtension) return std::nullopt;
    for (const ClassRow& row : kExtensions) {
        if (row.pattern == extension) return row.file_class;
    }
    return std::nullopt;
}

// Tests just the components that a '/' follows, at any depth: "src/Docs/a.c" counts, a file itself
// named "docs" does not. The leading '/' of an absolute path gives an empty component, which
// equals no name.
bool inDocumentationDir(std::string_view path) {
    size_t start = 0;
    for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', start)) {
        const std::string_view component = path.substr(start, slash - start);
        for (std::string_view name : kDocumentationDirs) {
            if (equalsFolded(component, name)) return true;
        }
        start = slash + 1;
    }
    return false;
}

// The stem ends at the first dot, whereas the extension starts at the last: "CHANGELOG.v2.html"
// has the stem "CHANGELOG", which matches "changelog" once folded.
bool hasDocumentationStem(std::string_view base) {
    const std::string_view stem = base.substr(0, base.find('.'));
    // A name such as ".gitignore" has nothing before its first dot.
    if (stem.empty()) return false;
    for (std::string_view name : kDocumentationStems) {
        if (equalsFolded(stem, name)) return true;
    }
    return false;
}

}  // namespace

// The result is a view into the same bytes, so it lives as long as the caller's path. "././a"
// becomes "a"; "../a" stays, as it does not begin with "./".
std::string_view withoutDotSlashes(std::string_view path) {
    while (path.size() >= 2 && path.starts_with("./")) path.remove_prefix(2);
    return path;
}

// The glob "docs/" against "src/docs/a.c" tries the prefixes "src" and "src/docs". For the second,
// the recursive call sees the glob "docs", which has no slash, and compares it with the base name
// "docs": a match. A folder glob with no other slash therefore matches at any depth.
bool matchPathGlob(std::string_view glob, std::string_view path) {
    path = withoutDotSlashes(path);
    // The size test leaves a lone "/" to the whole-path match below; cutting its slash would leave
    // an empty glob.
    if (glob.size() >= 2 && glob.back() == '/') {
        const std::string_view dirGlob = glob.substr(0, glob.size() - 1);
        // The last component is not tried as a folder, so "docs/" does not match a plain file
        // named "docs".
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1)) {
            if (matchPathGlob(dirGlob, path.substr(0, slash))) return true;
        }
        return false;
    }
    if (glob.find('/') == std::string_view::npos) return globMatch(glob, baseName(path));
    return globMatch(glob, path);
}

// A path that matches nothing costs a match against each of the 560 globs.
bool matchesAnyFileType(std::string_view path) {
    for (std::string_view glob : kFileTypeGlobs) {
        if (matchPathGlob(glob, path)) return true;
    }
    return false;
}

// Name globs come before extensions so that they can overrule them: "CMakeLists.txt" is source
// although the "txt" row says documentation, and "docker-compose.yml" is source although "yml"
// says data. An exception for a single name therefore belongs in kClassGlobs.
FileClass classifyPath(std::string_view path) {
    for (const ClassRow& row : kClassGlobs) {
        if (matchPathGlob(row.pattern, path)) return row.file_class;
    }
    const std::string_view base = baseName(path);
    if (std::optional<FileClass> byExtension = classByExtension(base)) return *byExtension;
    // A source file in a documentation folder, or with a documentation stem,
    // stays source; only then is the long type table scanned.
    if (!inDocumentationDir(path) && !hasDocumentationStem(base)) return FileClass::Source;
    // Under "docs/", a file that some type glob matches stays source, and one that none matches
    // becomes documentation. Outside such folders and stems, an unknown type is source.
    return matchesAnyFileType(path) ? FileClass::Source : FileClass::Documentation;
}

// Makes the same emptiness and mask tests as testPathFilters, so false means that testPathFilters
// accepts any path. A new filter has to be added to both.
bool hasPathFilters(const PathFilters& filters) {
    return !filters.type_globs.empty() || !filters.include_globs.empty() || !filters.exclude_globs.empty() ||
           !filters.path_prefixes.empty() || hasClassBits(filters.includeClasses) ||
           hasClassBits(filters.excludeClasses);
}

// The filters combine with "and", the entries within one list with "or". Exclusion wins: with the
// include glob "*.c" and the exclude glob "a.*", the path "a.c" is rejected.
bool testPathFilters(const PathFilters& filters, std::string_view path) {
    if (anyGlobMatches(filters.exclude_globs, path)) return false;
    // A class set in both masks is rejected here, before the include mask is looked at.
    if (hasClassBits(filters.excludeClasses) && classBitSet(filters.excludeClasses, classifyPath(path))) return false;
    if (hasClassBits(filters.includeClasses) && !classBitSet(filters.includeClasses, classifyPath(path))) return false;
    if (!filters.path_prefixes.empty()) {
        bool within = false;
        // Once one prefix holds, the || skips isPathWithin for the rest.
        for (std::string_view prefix : filters.path_prefixes) within = within || isPathWithin(path, prefix);
        if (!within) return false;
    }
    if (!filters.type_globs.empty() && !anyGlobMatches(filters.type_globs, path)) return false;
    if (!filters.include_globs.empty() && !anyGlobMatches(filters.include_globs, path)) return false;
    return true;
}

}  // namespace prask::store

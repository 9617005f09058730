#include "impact/dependencies/dependency_sources.h"

#include <algorithm>
#include <array>
#include <bit>

#include "common/bytes.h"
#include "common/path.h"
#include "impact/definitions/declaration_tests.h"
#include "impact/dependencies/declared_types.h"
#include "impact/dependencies/masked_definitions.h"
#include "impact/dependencies/nearest_order.h"
#include "impact/lexer/keywords.h"
#include "impact/lexer/source_mask.h"
#include "impact/lexer/text_bytes.h"
#include "search/simd_bytes.h"

namespace prask {
namespace {

constexpr std::array<std::string_view, 15> kMarkupExtensions = {
    "tsx", "jsx", "vue", "htm", "php", "erb", "eex", "hbs", "ejs", "html", "heex", "twig", "astro", "blade", "svelte"};

constexpr std::array<std::string_view, 8> kImportKeywords = {"use",    "from",   "open",    "with",
                                                             "using",  "import", "require", "include"};

constexpr std::string_view kTokenSeparators = "\t \"'`()*,./:;<=>[]{}";
constexpr size_t kMaxResolvedPath = 1024;

bool isOneOf(std::span<const std::string_view> table, std::string_view word) {
    return std::find(table.begin(), table.end(), word) != table.end();
}

std::string_view baseName(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view extensionWithDot(std::string_view path) {
    const std::string_view base = baseName(path);
    const size_t dot = base.rfind('.');
    return dot == std::string_view::npos ? std::string_view{} : base.substr(dot);
}

bool isImportKeyword(std::string_view word) { return word.size() >= 3 && word.size() <= 7 && isOneOf(kImportKeywords, word); }

template <typename Visit>
void forEachToken(std::string_view text, std::string_view separators, Visit visit) {
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = std::min(text.find_first_of(separators, start), text.size());
        if (end > start) visit(text.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

bool sharesLanguage(std::string_view path, std::string_view seed_extension) {
    if (path.ends_with(seed_extension)) return true;
    const std::string_view extension = extensionWithDot(path);
    return std::ranges::any_of(profileOf(seed_extension).ending_groups, [&](std::span<const std::string_view> group) {
        return isOneOf(group, seed_extension) && isOneOf(group, extension);
    });
}

bool takesParameters(std::string_view line, std::string_view name) {
    const std::optional<size_t> at = findWholeWordAt(line, name);
    if (!at) return false;
    size_t next = *at + name.size();
    while (next < line.size() && isBlank(byteAt(line, next))) ++next;
    // Past its type parameters: `compile<T extends SomeType>(schema: T)`.
    if (next < line.size() && line[next] == '<') {
        int depth = 0;
        for (; next < line.size(); ++next) {
            if (line[next] == '<') ++depth;
            if (line[next] == '>' && --depth == 0) break;
        }
        if (next == line.size()) return false;
        ++next;
        while (next < line.size() && isBlank(byteAt(line, next))) ++next;
    }
    return next < line.size() && line[next] == '(';
}

bool isMarkupPath(std::string_view path) {
    const std::string_view extension = extensionWithDot(path);
    if (extension.size() < 4 || extension.size() > 7) return false;
    return isOneOf(kMarkupExtensions, extension.substr(1));
}

namespace {

// Whether the folders of `path` from offset `at` on begin with the
// components of `folder` ('*' stands for any one).
bool foldersBeginAt(std::string_view path, size_t at, std::string_view folder) {
    for (size_t start = 0; start <= folder.size();) {
        const size_t end = std::min(folder.find('/', start), folder.size());
        const size_t slash = path.find('/', at);
        if (slash == std::string_view::npos) return false;  // the base name is no folder
        const std::string_view wanted = folder.substr(start, end - start);
        if (wanted != "*" && wanted != path.substr(at, slash - at)) return false;
        at = slash + 1;
        start = end + 1;
    }
    return true;
}

}  // namespace

bool inFolders(std::string_view path, std::span<const std::string_view> folders) {
    if (folders.empty()) return false;
    // Whether `folder`'s first component is `component`, or '*'.
    auto heads = [](std::string_view folder, std::string_view component) {
        const std::string_view head = folder.starts_with("*/") || folder == "*" ? "*" : component;
        return folder.starts_with(head) && (folder.size() == head.size() || folder[head.size()] == '/');
    };
    for (size_t at = 0, slash; (slash = path.find('/', at)) != std::string_view::npos; at = slash + 1) {
        const std::string_view component = path.substr(at, slash - at);
        for (const std::string_view folder : folders) {
            if (heads(folder, component) && foldersBeginAt(path, at, folder)) return true;
        }
    }
    return false;
}

bool CandidateFilter::admits(std::string_view path) const {
    return path.starts_with(root) && sharesLanguage(path, extension) && (!package || folderOf(path) == *package) &&
           !inFolders(path, copies);
}

CandidateFilter candidateFilter(std::string_view root, std::string_view seed_path) {
    const LanguageProfile& language = profileOf(seed_path);
    CandidateFilter filter{root, extensionWithDot(seed_path), std::nullopt, {}};
    if (language.package_is_folder) filter.package = folderOf(seed_path);
    if (!inFolders(seed_path, language.copy_folders)) filter.copies = language.copy_folders;
    return filter;
}

std::vector<uint32_t> dependencyCandidates(const SourceBodies& source_bodies,
                                           std::span<const std::string_view> paths, const CandidateFilter& filter,
                                           const NearestOrder& order) {
    std::vector<uint32_t> candidates;
    for (uint32_t document = 0; document < source_bodies.size(); ++document) {
        if (source_bodies.has(document) && filter.admits(paths[document])) candidates.push_back(document);
    }
    order.sort(candidates);
    return candidates;
}

namespace {

// Bit i: byte i of the 64 at `p` is one of `bytes`.
template <size_t N>
uint64_t anyOfMask64(const char* p, const __m128i (&bytes)[N]) {
    uint64_t mask = 0;
    for (int k = 0; k < 4; ++k) {
        const __m128i v = simd::load16(p + 16 * k);
        __m128i any = _mm_setzero_si128();
        for (const __m128i byte : bytes) any = _mm_or_si128(any, _mm_cmpeq_epi8(v, byte));
        mask |= uint64_t{simd::movemask(any)} << (16 * k);
    }
    return mask;
}

}  // namespace

std::vector<std::string_view> importLinesOf(std::string_view body, const LanguageProfile& language) {
    std::vector<std::string_view> lines;
    // The line whose first byte past its leading ones is at `first`, when
    // its first word (up to a blank, '(' or '{') is an import word.
    auto consider = [&](size_t first) {
        const bool import = std::ranges::any_of(kImportKeywords, [&](std::string_view keyword) {
            // Byte by byte: most words differ from a keyword at their first or second byte.
            if (body.size() - first < keyword.size()) return false;
            for (size_t k = 0; k < keyword.size(); ++k) {
                if (body[first + k] != keyword[k]) return false;
            }
            const size_t after = first + keyword.size();
            return after == body.size() || body[after] == '\n' || isBlank(byteAt(body, after)) || body[after] == '(' ||
                   body[after] == '{';
        });
        if (!import) return;
        const size_t start = first == 0 ? 0 : body.rfind('\n', first - 1) + 1;  // npos + 1 == 0
        const size_t end = std::min(body.find('\n', first), body.size());
        lines.push_back(trimBlanks(body.substr(start, end - start)));
    };
    // Leading bytes: blanks, '(' and '{', and a preprocessor's '#' (`#include`,
    // `# include`). A body holds many short lines, most of whose first byte
    // past them starts no import word: 64 bytes at a time, those bytes are
    // found by carrying each line start through the run of leading bytes it
    // opens, and only they are read further.
    using simd::broadcast;
    const __m128i leading[] = {broadcast(' '), broadcast('\t'), broadcast('('), broadcast('{'),
                               broadcast(language.preprocessor ? '#' : ' ')};
    __m128i starters[kImportKeywords.size()];  // the keywords' first bytes (some twice)
    for (size_t k = 0; k < kImportKeywords.size(); ++k) starters[k] = broadcast(kImportKeywords[k][0]);
    const __m128i newline = broadcast('\n');
    bool starts_line = true;  // the block's first byte opens a line or lies in a line's leading run
    char last_block[64];
    for (size_t block = 0; block < body.size(); block += 64) {
        const char* bytes = body.data() + block;
        if (body.size() - block < 64) {
            // Zeros past the end: no line end, leading byte or import word.
            std::fill(std::begin(last_block), std::end(last_block), '\0');
            std::copy(bytes, body.data() + body.size(), last_block);
            bytes = last_block;
        }
        const uint64_t ends = simd::eqMask64(bytes, newline);
        const uint64_t lead = anyOfMask64(bytes, leading);
        const uint64_t starts = ends << 1 | uint64_t{starts_line};
        // Adding a run's first bit carries to the byte past the run.
        uint64_t carried;
        const bool out = __builtin_add_overflow(lead, starts & lead, &carried);
        const uint64_t firsts = (carried & ~lead) | (starts & ~lead);
        for (uint64_t at = firsts & anyOfMask64(bytes, starters); at != 0; at &= at - 1) {
            consider(block + static_cast<size_t>(std::countr_zero(at)));
        }
        starts_line = out || (ends >> 63) != 0;
    }
    return lines;
}

std::vector<std::string_view> importLines(std::string_view body, std::span<const std::string_view> names,
                                          const LanguageProfile& language) {
    std::vector<std::string_view> lines(names.size());
    for (const std::string_view line : importLinesOf(body, language)) {
        for (size_t i = 0; i < names.size(); ++i) {
            if (lines[i].empty() && findWholeWord(line, names[i])) lines[i] = line;
        }
    }
    return lines;
}

uint16_t importScore(std::string_view import_line, std::string_view path) {
    std::string path_separators(kTokenSeparators);
    path_separators += '-';
    std::vector<std::string_view> path_tokens;
    forEachToken(path, path_separators, [&](std::string_view token) { path_tokens.push_back(token); });
    uint16_t score = 0;
    forEachToken(import_line, kTokenSeparators, [&](std::string_view token) {
        if (token.size() < 3 || isImportKeyword(token)) return;
        // A quoted path's extension (`"../compile.js"`) names no part of where the file lies: TypeScript
        // imports its `compile.ts` so.
        const size_t at = static_cast<size_t>(token.data() - import_line.data());
        const size_t after = at + token.size();
        if (at > 0 && import_line[at - 1] == '.' && after < import_line.size() &&
            (import_line[after] == '"' || import_line[after] == '\'' || import_line[after] == '`')) {
            return;
        }
        if (token.size() <= 11 && isDeclarationKeyword(token)) return;
        if (std::find(path_tokens.begin(), path_tokens.end(), token) != path_tokens.end()) ++score;
    });
    return score;
}

std::optional<std::string_view> quotedImportPath(std::string_view line) {
    constexpr std::array<std::string_view, 4> kWords = {"import", "require", "include", "use"};
    if (std::none_of(kWords.begin(), kWords.end(), [&](std::string_view w) { return findWholeWord(line, w); })) {
        return std::nullopt;
    }
    const size_t open = line.find_first_of("\"'");
    if (open == std::string_view::npos) return std::nullopt;
    const size_t close = line.find(line[open], open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(open + 1, close - open - 1);
}

std::optional<std::string> resolveImportPath(std::string_view from_path, std::string_view quoted) {
    const size_t slash = from_path.rfind('/');
    std::string resolved(slash == std::string_view::npos ? std::string_view{} : from_path.substr(0, slash + 1));
    if (resolved.size() > kMaxResolvedPath) return std::nullopt;
    bool failed = false;
    forEachToken(quoted, "/", [&](std::string_view component) {
        if (failed || component == ".") return;
        if (component == "..") {
            if (resolved.empty()) {
                failed = true;
                return;
            }
            resolved.pop_back();
            resolved.resize(resolved.rfind('/') + 1);  // npos + 1 == 0: the first component goes
            return;
        }
        if (resolved.size() + component.size() + 1 > kMaxResolvedPath) {
            failed = true;
            return;
        }
        resolved.append(component);
        resolved += '/';
    });
    if (failed || resolved.empty()) return std::nullopt;
    resolved.pop_back();
    if (resolved.empty()) return std::nullopt;
    return resolved;
}

std::string_view MaskedDocuments::masked(uint32_t document) {
    if (masked_.empty()) masked_.resize(source_bodies_.size());
    std::optional<std::string_view>& slot = masked_[document];
    if (!slot) {
        const std::string_view body = source_bodies_[document];
        slot = maskSource(arena_.allocateBytes(body.size()), body, markup_, language(document).lexer_rule);
    }
    return *slot;
}

namespace {

// Whether the line declares `name` as a member where a type's body lists its
// members, however the body's head reads: the name leads it, then `:`,
// `?:`, `(` or `<` (`_zod: Internals;`, `parse?(x): T;`), and the line ends
// as a declaration does, not as a literal's item (`cancel: cancel,` in
// Go's `&Tx{`) or the head of a value over lines.
bool leadsMemberDeclaration(std::string_view line, std::string_view name) {
    const std::string_view text = trimBlanks(line);
    if (!text.starts_with(name) || text.ends_with(',') || text.ends_with('{') || text.ends_with('(') ||
        text.ends_with('[')) {
        return false;
    }
    std::string_view rest = text.substr(name.size());
    if (rest.starts_with('?')) rest.remove_prefix(1);
    return (rest.starts_with(':') && !rest.starts_with("::")) || rest.starts_with('(') || rest.starts_with('<');
}

}  // namespace

uint32_t firstDefinitionLine(std::string_view masked, const LanguageProfile& language, std::string_view name, bool called,
                             bool members_only, std::string_view of_type) {
    MaskedDefinitions definitions(masked, language);
    std::optional<TypeBlocks> blocks;  // read at the first line that defines the name
    uint32_t first = 0;
    uint32_t number = 1;
    size_t start = 0;
    while (start <= masked.size()) {
        const size_t end = std::min(masked.find('\n', start), masked.size());
        const std::string_view line = masked.substr(start, end - start);
        const bool defined = (definitions.defines(start, line, name) &&
                              (!members_only || definitions.definesMember(start, name))) ||
                             (!of_type.empty() && leadsMemberDeclaration(line, name));
        if (defined &&
            (of_type.empty() || (blocks ? *blocks : blocks.emplace(masked)).inBlockOf(start, of_type))) {
            if (first == 0) first = number;
            if (takesParameters(line, name.starts_with('#') ? name.substr(1) : name) == called) return number;
        }
        if (end == masked.size()) break;
        start = end + 1;
        ++number;
    }
    return first;
}

}  // namespace prask

#include "impact/lexer/keywords.h"

#include <algorithm>
#include <array>
#include <span>

namespace prask {

namespace {

// Entries sorted by length; a word is compared only with the run of its length.
template <size_t N>
struct WordTable {
    std::array<std::string_view, N> words;

    constexpr bool sortedByLength() const {
        return std::ranges::is_sorted(words, {}, &std::string_view::size);
    }

    bool contains(std::string_view word) const {
        auto [first, last] = std::ranges::equal_range(words, word.size(), {}, &std::string_view::size);
        return std::find(first, last, word) != last;
    }
};
template <typename... T>
WordTable(T...) -> WordTable<sizeof...(T)>;

constexpr WordTable<12> kDeclarationModifiers{{
    "var", "let", "mut", "pub", "ref", "const", "final", "static", "inline", "unsafe", "noalias", "comptime"}};

constexpr WordTable<96> kKeywords{{
    "fn", "do", "if", "as", "in", "or", "is",
    "and", "pub", "mut", "end", "def", "for", "val", "var", "int", "nil", "let", "not", "new", "try",
    "null", "else", "loop", "pass", "elif", "func", "then", "impl", "defp", "with", "true", "case", "bool", "enum",
    "None", "self", "this", "type", "void", "from",
    "trait", "using", "false", "break", "while", "match", "where", "class", "union", "await", "const", "final",
    "async", "defer", "catch", "raise", "throw", "yield",
    "public", "signed", "delete", "unsafe", "extern", "export", "return", "static", "inline", "throws", "import",
    "struct", "switch", "lambda",
    "private", "declare", "package", "extends", "default", "typedef", "finally", "noalias",
    "abstract", "override", "comptime", "continue", "unsigned", "readonly", "template", "typename", "errdefer",
    "function",
    "interface", "protected", "namespace", "defmodule",
    "implements"}};

constexpr WordTable<58> kDeclarationKeywords{{
    "fn",
    "def", "use", "var", "let", "val", "mut", "pub",
    "func", "view", "defp", "defn", "enum", "impl", "type",
    "async", "table", "class", "local", "union", "using", "trait", "const", "final",
    "export", "module", "extern", "signed", "static", "define", "public", "create", "global", "struct", "import",
    "unsafe", "inline",
    "typedef", "declare", "noalias", "require", "package", "private", "default",
    "readonly", "template", "typename", "override", "abstract", "internal", "function", "unsigned", "comptime",
    "namespace", "defmodule", "interface", "protected",
    "threadlocal"}};

enum : KeywordLanguages {
    kC = 1 << 0,  // and C++
    kJava = 1 << 1,
    kPython = 1 << 2,
    kGo = 1 << 3,
    kRust = 1 << 4,
    kKotlin = 1 << 5,
    kSwift = 1 << 6,
    kJavaScript = 1 << 7,  // and TypeScript
    kRuby = 1 << 8,
    kPhp = 1 << 9,
    kShell = 1 << 10,
    kElixir = 1 << 11,
    kZig = 1 << 12,
};

struct Extension {
    std::string_view suffix;
    KeywordLanguages language;
};

constexpr std::array<Extension, 27> kExtensions = {{
    {".c", kC},           {".cc", kC},      {".cpp", kC},         {".cxx", kC},    {".h", kC},
    {".hpp", kC},         {".m", kC},       {".mm", kC},          {".java", kJava}, {".py", kPython},
    {".pyx", kPython},    {".go", kGo},     {".rs", kRust},       {".kt", kKotlin}, {".kts", kKotlin},
    {".swift", kSwift},   {".js", kJavaScript}, {".jsx", kJavaScript}, {".ts", kJavaScript}, {".tsx", kJavaScript},
    {".rb", kRuby},       {".php", kPhp},   {".sh", kShell},      {".ex", kElixir}, {".exs", kElixir},
    {".zig", kZig},       {".mjs", kJavaScript},
}};

struct LanguageKeyword {
    std::string_view word;
    KeywordLanguages languages;
};

// Sorted by length, then bytes.
constexpr LanguageKeyword kLanguageKeywords[] = {
    {"as", kPython | kRust | kKotlin | kSwift | kJavaScript},
    {"do", kC | kJava | kKotlin | kJavaScript | kRuby | kPhp | kShell | kElixir},
    {"fi", kShell},
    {"fn", kRust | kPhp | kElixir | kZig},
    {"go", kGo},
    {"if", kC | kJava | kPython | kGo | kRust | kKotlin | kSwift | kJavaScript | kRuby | kPhp | kShell | kZig},
    {"in", kPython | kRust | kKotlin | kSwift | kJavaScript | kRuby | kShell | kElixir},
    {"is", kPython | kKotlin | kSwift | kJavaScript},
    {"of", kJavaScript},
    {"or", kPython | kRuby | kElixir},
    {"and", kPython | kRuby | kElixir},
    {"any", kSwift | kJavaScript},
    {"asm", kC},
    {"def", kPython | kRuby | kElixir},
    {"del", kPython},
    {"dyn", kRust},
    {"end", kRuby | kElixir},
    {"for", kC | kJava | kPython | kGo | kRust | kKotlin | kSwift | kJavaScript | kRuby | kPhp | kShell | kElixir | kZig},
    {"fun", kKotlin},
    {"let", kRust | kSwift | kJavaScript},
    {"map", kGo},
    {"mod", kRust},
    {"mut", kRust},
    {"new", kC | kJava | kJavaScript | kPhp},
    {"nil", kGo | kSwift | kRuby | kElixir},
    {"not", kPython | kRuby | kElixir},
    {"pub", kRust | kZig},
    {"ref", kRust},
    {"try", kC | kJava | kPython | kKotlin | kSwift | kJavaScript | kPhp | kElixir | kZig},
    {"use", kRust | kPhp | kElixir},
    {"val", kKotlin},
    {"var", kJava | kGo | kKotlin | kSwift | kJavaScript | kZig},
    {"None", kPython},
    {"Self", kRust | kSwift},
    {"True", kPython},
    {"auto", kC},
    {"bool", kZig},
    {"byte", kJava},
    {"case", kC | kJava | kGo | kSwift | kJavaScript | kRuby | kPhp | kShell | kElixir},
    {"chan", kGo},
    {"char", kC | kJava},
    {"cond", kElixir},
    {"data", kKotlin},
    {"defp", kElixir},
    {"done", kShell},
    {"echo", kPhp},
    {"elif", kPython | kShell},
    {"else", kC | kJava | kPython | kGo | kRust | kKotlin | kSwift | kJavaScript | kRuby | kPhp | kShell | kElixir | kZig},
    {"enum", kRust | kSwift | kJavaScript | kZig},
    {"esac", kShell},
    {"from", kPython},
    {"func", kGo | kSwift},
    {"goto", kC | kJava | kGo},
    {"impl", kRust},
    {"init", kKotlin | kSwift},
    {"iota", kGo},
    {"lazy", kSwift},
    {"list", kPhp},
    {"long", kC | kJava},
    {"loop", kRust},
    {"move", kRust},
    {"next", kRuby},
    {"null", kKotlin | kJavaScript | kPhp | kZig},
    {"open", kKotlin | kSwift},
    {"pass", kPython},
    {"redo", kRuby},
    {"self", kRust | kSwift | kRuby | kPhp},
    {"some", kSwift},
    {"test", kZig},
    {"then", kRuby | kShell},
    {"this", kC | kJava | kKotlin | kJavaScript},
    {"time", kShell},
    {"true", kC | kJava | kGo | kRust | kKotlin | kSwift | kJavaScript | kRuby | kPhp | kElixir | kZig},
    {"type", kGo | kRust | kJavaScript},
    {"void", kJavaScript | kZig},
    {"weak", kSwift},
    {"when", kKotlin | kRuby | kElixir},
    {"with", kPython | kJavaScript | kElixir},
    {"False", kPython},
    {"_Bool", kC},
    {"after", kElixir},
    {"alias", kRuby | kElixir},
    {"array", kPhp},
    {"async", kPython | kRust | kJavaScript},
    {"await", kPython | kRust | kJavaScript},
    {"begin", kRuby},
    {"break", kC | kJava | kPython | kGo | kRust | kKotlin | kSwift | kJavaScript | kRuby | kPhp | kZig},
    {"catch", kC | kJava | kKotlin | kSwift | kJavaScript | kPhp | kElixir | kZig},
    {"class", kPython | kKotlin | kSwift | kJavaScript | kRuby | kPhp},
    {"clone", kPhp},
    {"const", kGo | kRust | kJavaScript | kZig},
    {"crate", kRust},
    {"defer", kGo | kSwift | kZig},
    {"elsif", kRuby},
    {"empty", kPhp},
    {"endif", kPhp},
    {"error", kZig},
    {"false", kC | kJava | kGo | kRust | kKotlin | kSwift | kJavaScript | kRuby | kPhp | kElixir | kZig},
    {"final", kPhp},
    {"float", kC | kJava},
    {"guard", kSwift},
    {"infer", kJavaScript},
    {"inout", kSwift},
    {"isset", kPhp},
    {"keyof", kJavaScript},
    {"local", kShell},
    {"match", kRust},
    {"never", kJavaScript},
    {"quote", kElixir},
    {"raise", kPython},
    {"range", kGo},
    {"retry", kRuby},
    {"shift", kShell},
    {"short", kC | kJava},
    {"super", kJava | kRust | kKotlin | kSwift | kJavaScript | kRuby},
    {"throw", kC | kJava | kKotlin | kJavaScript | kPhp},
    {"trait", kRust | kPhp},
    {"union", kZig},
    {"unset", kPhp | kShell},
    {"until", kRuby | kShell},
    {"where", kRust | kSwift},
    {"while", kC | kJava | kPython | kRust | kKotlin | kSwift | kJavaScript | kRuby | kPhp | kShell | kZig},
    {"yield", kPython | kJavaScript | kRuby},
    {"assert", kJava | kPython},
    {"bigint", kJavaScript},
    {"deinit", kSwift},
    {"delete", kC | kJavaScript},
    {"double", kC | kJava},
    {"elseif", kPhp},
    {"ensure", kRuby},
    {"except", kPython},
    {"export", kJavaScript | kShell},
    {"extern", kRust},
    {"friend", kC},
    {"global", kPython | kPhp},
    {"import", kPython | kGo | kSwift | kJavaScript | kElixir},
    {"inline", kZig},
    {"lambda", kPython},
    {"module", kJavaScript | kRuby},
    {"native", kJava},
    {"number", kJavaScript},
    {"object", kKotlin},
    {"orelse", kZig},
    {"parent", kPhp},
    {"public", kSwift | kJavaScript | kPhp},
    {"record", kJava},
    {"repeat", kSwift},
    {"rescue", kRuby | kElixir},
    {"return", kC | kJava | kPython | kGo | kRust | kKotlin | kSwift | kJavaScript | kRuby | kPhp | kShell | kZig},
    {"sealed", kJava | kKotlin},
    {"select", kGo | kShell},
    {"sizeof", kC},
    {"source", kShell},
    {"static", kRust | kSwift | kJavaScript | kPhp},
    {"string", kJavaScript},
    {"struct", kGo | kRust | kSwift | kZig},
    {"switch", kC | kJava | kGo | kSwift | kJavaScript | kPhp | kZig},
    {"symbol", kJavaScript},
    {"throws", kSwift},
    {"typeid", kC},
    {"typeof", kC | kJavaScript},
    {"unless", kRuby},
    {"unsafe", kRust},
    {"_Atomic", kC},
    {"__asm__", kC},
    {"alignas", kC},
    {"alignof", kC},
    {"anytype", kZig},
    {"boolean", kJava | kJavaScript},
    {"builtin", kShell},
    {"char8_t", kC},
    {"command", kShell},
    {"concept", kC},
    {"declare", kJavaScript | kShell},
    {"default", kC | kJava | kGo | kSwift | kJavaScript},
    {"defined", kRuby},
    {"extends", kJavaScript | kPhp},
    {"finally", kJava | kPython | kKotlin | kJavaScript | kPhp},
    {"foreach", kPhp},
    {"include", kPhp},
    {"mutable", kC},
    {"nullptr", kC},
    {"package", kGo},
    {"permits", kJava},
    {"private", kSwift | kJavaScript | kPhp},
    {"receive", kElixir},
    {"require", kPhp | kElixir},
    {"suspend", kKotlin},
    {"unknown", kJavaScript},
    {"unowned", kSwift},
    {"unquote", kElixir},
    {"virtual", kC},
    {"wchar_t", kC},
    {"_Alignas", kC},
    {"_Alignof", kC},
    {"_Generic", kC},
    {"__inline", kC},
    {"abstract", kJavaScript | kPhp},
    {"anyerror", kZig},
    {"char16_t", kC},
    {"char32_t", kC},
    {"co_await", kC},
    {"co_yield", kC},
    {"comptime", kZig},
    {"continue", kC | kJava | kPython | kGo | kRust | kKotlin | kSwift | kJavaScript | kPhp | kZig},
    {"debugger", kJavaScript},
    {"decltype", kC},
    {"endwhile", kPhp},
    {"errdefer", kZig},
    {"explicit", kC},
    {"function", kJavaScript | kPhp | kShell},
    {"internal", kKotlin | kSwift},
    {"lateinit", kKotlin},
    {"mutating", kSwift},
    {"noexcept", kC},
    {"nonlocal", kPython},
    {"noreturn", kZig},
    {"operator", kC | kSwift},
    {"override", kKotlin | kSwift},
    {"protocol", kSwift},
    {"readonly", kJavaScript | kShell},
    {"register", kC},
    {"requires", kC},
    {"restrict", kC},
    {"rethrows", kSwift},
    {"strictfp", kJava},
    {"volatile", kC | kJava},
    {"_Noreturn", kC},
    {"co_return", kC},
    {"companion", kKotlin},
    {"consteval", kC},
    {"constexpr", kC},
    {"constinit", kC},
    {"defmodule", kElixir},
    {"extension", kSwift},
    {"insteadof", kPhp},
    {"interface", kGo | kKotlin | kJavaScript | kPhp},
    {"namespace", kJavaScript | kPhp},
    {"protected", kJavaScript | kPhp},
    {"subscript", kSwift},
    {"transient", kJava},
    {"typealias", kKotlin | kSwift},
    {"undefined", kJavaScript | kZig},
    {"__inline__", kC},
    {"__typeof__", kC},
    {"const_cast", kC},
    {"endforeach", kPhp},
    {"implements", kJavaScript | kPhp},
    {"instanceof", kJava | kJavaScript | kPhp},
    {"non-sealed", kJava},
    {"fallthrough", kGo | kSwift},
    {"fileprivate", kSwift},
    {"static_cast", kC},
    {"unreachable", kZig},
    {"__volatile__", kC},
    {"dynamic_cast", kC},
    {"include_once", kPhp},
    {"require_once", kPhp},
    {"synchronized", kJava},
    {"thread_local", kC},
    {"_Thread_local", kC},
    {"__attribute__", kC},
    {"__extension__", kC},
    {"static_assert", kC},
    {"_Static_assert", kC},
    {"associatedtype", kSwift},
    {"usingnamespace", kZig},
    {"reinterpret_cast", kC},
};

constexpr bool sortedByLengthAndBytes() {
    for (size_t i = 1; i < std::size(kLanguageKeywords); ++i) {
        const std::string_view a = kLanguageKeywords[i - 1].word, b = kLanguageKeywords[i].word;
        if (a.size() > b.size() || (a.size() == b.size() && a >= b)) return false;
    }
    return true;
}

static_assert(sortedByLengthAndBytes());
static_assert(kDeclarationModifiers.sortedByLength());
static_assert(kKeywords.sortedByLength());
static_assert(kDeclarationKeywords.sortedByLength());

}  // namespace

bool isDeclarationModifier(std::string_view word) { return kDeclarationModifiers.contains(word); }
bool isKeyword(std::string_view word) { return kKeywords.contains(word); }
bool isDeclarationKeyword(std::string_view word) { return kDeclarationKeywords.contains(word); }

KeywordLanguages keywordLanguageOf(std::string_view path) {
    for (const Extension& extension : kExtensions) {
        if (path.ends_with(extension.suffix)) return extension.language;
    }
    return 0;
}

bool isLanguageKeyword(std::string_view word, KeywordLanguages languages) {
    const auto less = [](const LanguageKeyword& entry, std::string_view w) {
        return entry.word.size() != w.size() ? entry.word.size() < w.size() : entry.word < w;
    };
    const auto* found = std::lower_bound(std::begin(kLanguageKeywords), std::end(kLanguageKeywords), word, less);
    return found != std::end(kLanguageKeywords) && found->word == word && (found->languages & languages) != 0;
}

}  // namespace prask

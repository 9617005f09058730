/*
 * Maps a path to a language by its ending, and a language to the rule the lexer reads its text by.
 * The two chain: `a/b.tsx` gives JavaScript, which gives Private. Only the path is looked at, not
 * the file's content; an unlisted ending gives Other, and that gives Plain.
 */
#include "impact/lexer/source_language.h"

#include <algorithm>
#include <array>

namespace prask {

namespace {

struct Extension {
    std::string_view suffix;
    SourceLanguage language;
};

// Each suffix keeps its dot, so at most one entry matches a path (`x.cc` does not end in `.c`) and
// their order is free. Case counts: `X.CPP` matches none. The written size must grow with a new
// entry.
constexpr std::array<Extension, 19> kExtensions = {{
    {".c", SourceLanguage::C},           {".cc", SourceLanguage::C},          {".cpp", SourceLanguage::C},
    {".cxx", SourceLanguage::C},         {".h", SourceLanguage::C},           {".hpp", SourceLanguage::C},
    {".java", SourceLanguage::Java},     {".js", SourceLanguage::JavaScript}, {".jsx", SourceLanguage::JavaScript},
    {".ts", SourceLanguage::JavaScript}, {".tsx", SourceLanguage::JavaScript}, {".py", SourceLanguage::Python},
    {".pyx", SourceLanguage::Python},    {".rb", SourceLanguage::Ruby},       {".sh", SourceLanguage::Shell},
    {".ex", SourceLanguage::Script},     {".rs", SourceLanguage::Rust},       {".go", SourceLanguage::Go},
    {".php", SourceLanguage::Php},
}};

}  // namespace

SourceLanguage languageOf(std::string_view path) {
    if (path.ends_with(".exs")) return SourceLanguage::Script;
    const auto found =
        std::ranges::find_if(kExtensions, [path](const Extension& e) { return path.ends_with(e.suffix); });
    return found == kExtensions.end() ? SourceLanguage::Other : found->language;
}

LexerRule lexerRuleOf(SourceLanguage language) {
    switch (language) {
        case SourceLanguage::C: return LexerRule::Directive;
        case SourceLanguage::JavaScript: return LexerRule::Private;
        case SourceLanguage::Rust: return LexerRule::Lifetimes;
        case SourceLanguage::Python: return LexerRule::Python;
        case SourceLanguage::Shell: return LexerRule::Shell;
        case SourceLanguage::Ruby: return LexerRule::Ruby;
        case SourceLanguage::Php: return LexerRule::Php;
        case SourceLanguage::Go: return LexerRule::Go;
        // Java, Script and Other end here, as does a new enumerator given no case above.
        default: return LexerRule::Plain;
    }
}

}  // namespace prask

/*
 * Maps a file path to a language profile by its ending, using a fixed table; one lookup returns
 * null for an unlisted ending, and the other builds on it to fall back to the default profile.
 */
#include <algorithm>
#include <array>

#include "impact/languages/profiles.h"

namespace prask {

namespace {

struct Ending {
    // Keeps its leading dot, so "a.kts" matches ".kts" but not ".ts".
    std::string_view suffix;
    const LanguageProfile* profile;
};

// The endings of the files the analysis reads as source, each naming its
// language; no ending here ends another.
constexpr std::array<Ending, 28> kEndings = {{
    {".c", &kCProfile},           {".cc", &kCProfile},          {".cpp", &kCProfile},
    {".cxx", &kCProfile},         {".h", &kCProfile},           {".hpp", &kCProfile},
    {".m", &kObjectiveCProfile},  {".mm", &kObjectiveCProfile}, {".java", &kJavaProfile},
    {".kt", &kKotlinProfile},     {".kts", &kKotlinProfile},    {".swift", &kSwiftProfile},
    {".js", &kJavaScriptProfile}, {".jsx", &kJavaScriptProfile}, {".ts", &kJavaScriptProfile},
    {".tsx", &kJavaScriptProfile}, {".py", &kPythonProfile},    {".pyx", &kPythonProfile},
    {".rb", &kRubyProfile},       {".php", &kPhpProfile},       {".sh", &kShellProfile},
    {".ex", &kElixirProfile},     {".exs", &kElixirProfile},    {".rs", &kRustProfile},
    {".go", &kGoProfile},         {".zig", &kZigProfile},       {".proto", &kDefaultProfile},
    {".sql", &kDefaultProfile},
}};

}  // namespace

// Null means unlisted, not default: "a.sql" yields the address of kDefaultProfile, "a.txt" yields
// null.
const LanguageProfile* listedProfileOf(std::string_view path) {
    // Matching is case-sensitive, so "A.CPP" finds nothing.
    const auto found = std::ranges::find_if(kEndings, [path](const Ending& e) { return path.ends_with(e.suffix); });
    return found == kEndings.end() ? nullptr : found->profile;
}

// Here "a.sql" and "a.txt" give the same profile, so a caller that must tell them apart needs
// listedProfileOf.
const LanguageProfile& profileOf(std::string_view path) {
    const LanguageProfile* listed = listedProfileOf(path);
    return listed != nullptr ? *listed : kDefaultProfile;
}

const LanguageProfile& defaultProfile() { return kDefaultProfile; }

}  // namespace prask

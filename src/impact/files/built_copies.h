// Which files of a tree are built output beside their sources, by the
// endings their language's profile lists: a file with a declaration beside
// it (`core/util.js` beside `core/util.d.ts`) whose module's source the tree
// holds too, or with a source map beside it (`lexer.js` beside
// `lexer.js.map`). A hand-written declaration beside a JavaScript source
// leaves it authored.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace prask {

class BuiltCopies {
public:
    explicit BuiltCopies(std::span<const std::string_view> paths) : paths_(paths) {}

    enum class Kind : uint8_t {
        Authored,
        Output,  // built output: it counts as generated
        Copy,    // built output of a module whose source the tree holds: its calls are its source's
    };
    Kind kindOf(std::string_view path);
    bool built(std::string_view path) { return kindOf(path) != Kind::Authored; }

private:
    struct Judged {
        bool beside = false;  // a declaration or a source map stands beside it
        bool mapped = false;  // a source map does
        bool source = false;  // the tree holds its module's source
    };
    Judged judge(std::string_view path);
    void list();
    bool holdsSource(std::string_view stem) const;

    std::span<const std::string_view> paths_;
    bool listed_ = false;
    std::unordered_set<std::string_view> beside_;  // declarations and source maps
    // The sources' paths without their endings, by their base names.
    std::unordered_map<std::string_view, std::vector<std::string_view>> sources_;
};

}  // namespace prask

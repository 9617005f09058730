#include "impact/languages/javascript_packages.h"

#include <cstddef>

#include "common/bytes.h"

namespace prask {
namespace {

// A manifest nests a few levels (a subpath, its conditions, theirs); deeper
// values are passed over unread.
constexpr int kMostDepth = 8;

// Reads the JSON of a manifest as far as the entries need: strings without
// their escapes undone (a package path holds none), every other value
// passed over. A text that is no JSON ends the reading, with what was read.
class ManifestReader {
public:
    explicit ManifestReader(std::string_view text) : text_(text) {}

    bool failed() const { return failed_; }

    // The next byte that is no blank, not taken; 0 at the end.
    char peek() {
        while (at_ < text_.size() && (isBlank(byteAt(text_, at_)) || text_[at_] == '\n' || text_[at_] == '\r')) ++at_;
        return at_ < text_.size() ? text_[at_] : '\0';
    }
    bool take(char c) {
        if (peek() != c) return false;
        ++at_;
        return true;
    }

    std::string_view string() {
        if (!take('"')) return fail();
        const size_t start = at_;
        while (at_ < text_.size() && text_[at_] != '"') at_ += text_[at_] == '\\' ? 2 : 1;
        if (at_ >= text_.size()) return fail();
        return text_.substr(start, at_++ - start);
    }

    // The members of an object, `member(key)` called at each value, which it
    // reads whole.
    template <typename Member>
    void object(Member&& member) {
        if (!take('{')) {
            fail();
            return;
        }
        if (take('}')) return;
        while (!failed_) {
            const std::string_view key = string();
            if (failed_ || !take(':')) {
                fail();
                return;
            }
            member(key);
            if (take(',')) continue;
            if (!take('}')) fail();
            return;
        }
    }

    // The items of an array, `item()` called at each.
    template <typename Item>
    void array(Item&& item) {
        if (!take('[')) {
            fail();
            return;
        }
        if (take(']')) return;
        while (!failed_) {
            item();
            if (take(',')) continue;
            if (!take(']')) fail();
            return;
        }
    }

    void skip(int depth = 0) {
        const char c = peek();
        if (depth > kMostDepth) {
            fail();
        } else if (c == '"') {
            string();
        } else if (c == '{') {
            object([&](std::string_view) { skip(depth + 1); });
        } else if (c == '[') {
            array([&] { skip(depth + 1); });
        } else {
            // A number, true, false or null.
            const size_t start = at_;
            while (at_ < text_.size() && (isWordByte(byteAt(text_, at_)) || text_[at_] == '-' || text_[at_] == '+' ||
                                          text_[at_] == '.')) {
                ++at_;
            }
            if (at_ == start) fail();
        }
    }

private:
    std::string_view fail() {
        failed_ = true;
        at_ = text_.size();
        return {};
    }

    std::string_view text_;
    size_t at_ = 0;
    bool failed_ = false;
};

// Every path a value of conditions leads `subpath` to: a string, or the
// strings of its conditions (`{"import": ..., "require": ...}`) and lists.
void addTargets(ManifestReader& reader, std::string_view subpath, int depth, std::vector<PackageEntry>& out) {
    const char c = reader.peek();
    if (depth > kMostDepth) {
        reader.skip(depth);
    } else if (c == '"') {
        const std::string_view target = reader.string();
        if (!reader.failed()) out.push_back({subpath, target});
    } else if (c == '{') {
        reader.object([&](std::string_view) { addTargets(reader, subpath, depth + 1, out); });
    } else if (c == '[') {
        reader.array([&] { addTargets(reader, subpath, depth + 1, out); });
    } else {
        reader.skip(depth);
    }
}

}  // namespace

std::string_view packageEntries(std::string_view manifest, std::vector<PackageEntry>& out) {
    ManifestReader reader(manifest);
    std::string_view name;
    if (reader.peek() != '{') return {};
    reader.object([&](std::string_view key) {
        if (key == "name" && reader.peek() == '"') {
            name = reader.string();
        } else if ((key == "main" || key == "module" || key == "types" || key == "typings") && reader.peek() == '"') {
            const std::string_view target = reader.string();
            if (!reader.failed()) out.push_back({".", target});
        } else if (key == "exports" && reader.peek() == '{') {
            // Subpaths (`"./core": ...`), or the conditions of "." alone.
            reader.object([&](std::string_view subpath) {
                addTargets(reader, subpath.starts_with('.') ? subpath : std::string_view("."), 1, out);
            });
        } else if (key == "exports") {
            addTargets(reader, ".", 1, out);
        } else {
            reader.skip();
        }
    });
    return name;
}

}  // namespace prask

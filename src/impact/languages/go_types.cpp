#include "impact/languages/go_types.h"

#include <algorithm>

#include "common/bytes.h"
#include "impact/lexer/text_bytes.h"

namespace prask {
namespace {

// How far above a use its function's head is looked for.
constexpr size_t kFunctionReach = 64 * 1024;

// The named type that starts at `at`, pointers, slices, arrays and variadics
// passed over (`*big.Int`: big.Int); empty for a map, a channel, a function
// or a literal's type.
std::string_view typeAt(std::string_view text, size_t at) {
    for (;;) {
        at = blanksEnd(text, at);
        if (text.substr(at).starts_with("...")) {
            at += 3;
        } else if (at < text.size() && text[at] == '*') {
            ++at;
        } else if (at < text.size() && text[at] == '[') {
            const size_t close = text.find(']', at);
            if (close == std::string_view::npos) return {};
            at = close + 1;
        } else {
            break;
        }
    }
    size_t end = wordBytesEnd(text, at);
    if (end == at) return {};
    const std::string_view first = text.substr(at, end - at);
    if (first == "map" || first == "chan" || first == "func" || first == "interface" || first == "struct") return {};
    if (end < text.size() && text[end] == '.') {
        const size_t next = wordBytesEnd(text, end + 1);
        if (next == end + 1) return {};
        end = next;
    }
    return text.substr(at, end - at);
}

// In a parameter list (`(a, b *T, w io.Writer)`), the type `name` is given.
std::string_view parameterType(std::string_view head, std::string_view name) {
    for (size_t at = head.find(name); at != std::string_view::npos; at = head.find(name, at + 1)) {
        size_t before = at;
        while (before > 0 && isBlank(byteAt(head, before - 1))) --before;
        if (before == 0 || (head[before - 1] != '(' && head[before - 1] != ',')) continue;
        size_t end = at + name.size();
        if (end < head.size() && isWordByte(byteAt(head, end))) continue;
        // Names grouped before one type (`a, b *T`).
        for (;;) {
            const size_t comma = blanksEnd(head, end);
            if (comma >= head.size() || head[comma] != ',') break;
            end = comma;
            const size_t next = blanksEnd(head, end + 1);
            const size_t next_end = wordBytesEnd(head, next);
            if (next_end == next || blanksEnd(head, next_end) >= head.size()) return {};
            const char after = head[blanksEnd(head, next_end)];
            if (after != ',' && !isWordByte(static_cast<uint8_t>(after)) && after != '*' && after != '[' &&
                after != '.') {
                return {};  // `a, b)`: the names are types
            }
            end = next_end;
        }
        // A parameter's name, a blank, then its type; else the word is a type.
        if (end >= head.size() || !isBlank(byteAt(head, end))) return {};
        return typeAt(head, end);
    }
    return {};
}

// The call of a named function that starts at `at` (`NewT(`, `pkg.NewT(`),
// its '(' included: what made a value, whose first result is its type.
std::string_view makerAt(std::string_view text, size_t at) {
    size_t end = wordBytesEnd(text, at);
    if (end == at || isAsciiDigit(byteAt(text, at))) return {};
    if (end < text.size() && text[end] == '.') {
        const size_t next = wordBytesEnd(text, end + 1);
        if (next == end + 1) return {};
        end = next;
    }
    if (end >= text.size() || text[end] != '(') return {};
    const std::string_view maker = text.substr(at, end + 1 - at);
    if (maker == "new(") {
        // A method of a new value (`new(Package).Parser(`), the whole call standing for it.
        const size_t close = text.find(')', end);
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != '.') return {};
        const size_t method_end = wordBytesEnd(text, close + 2);
        if (method_end == close + 2 || method_end >= text.size() || text[method_end] != '(') return {};
        return text.substr(at, method_end + 1 - at);
    }
    return maker == "make(" ? std::string_view{} : maker;
}

// The type a type assertion asserts where it ends the statement's value
// (`v.(*T)`, `New(x).(*T)`, `w.(io.Writer); ok {`); empty for anything else.
std::string_view assertedType(std::string_view line) {
    const size_t semicolon = line.find(';');
    const std::string_view value = trimBlanks(line.substr(0, semicolon));
    const size_t open = value.rfind(".(");
    if (open == std::string_view::npos || open == 0) return {};
    const std::string_view type = typeAt(value, open + 2);
    if (type.empty() || type == "type") return {};
    const size_t close = blanksEnd(value, static_cast<size_t>(type.data() - value.data()) + type.size());
    return close + 1 == value.size() && value[close] == ')' ? type : std::string_view{};
}

// A local declared on one line of the body: `var name T`, `name := new(T)`,
// `name := &T{`, `name := T{`, `var name = &T{`, `name, ok := v.(*T)`; or
// made by a call, the first of the names it gives (`name := NewT(`, `name,
// err := pkg.NewT(`, `var name = NewT(`): the call, '(' included, stands
// for the type. The statement may open an `if` (`if name := NewT(); `).
std::string_view localType(std::string_view line, std::string_view name) {
    line = trimBlanks(line);
    if (line.starts_with("} else ")) line = trimBlanks(line.substr(7));
    if (line.starts_with("if ")) line = trimBlanks(line.substr(3));
    size_t at = 0;
    if (line.starts_with("var ")) at = blanksEnd(line, 4);
    if (!line.substr(at).starts_with(name) || wordBytesEnd(line, at) != at + name.size()) return {};
    at = blanksEnd(line, at + name.size());
    bool first_of_several = false;
    // The other names the statement gives (`name, err :=`).
    while (at < line.size() && line[at] == ',') {
        const size_t next = blanksEnd(line, at + 1);
        const size_t next_end = wordBytesEnd(line, next);
        if (next_end == next) return {};
        at = blanksEnd(line, next_end);
        first_of_several = true;
    }
    if (line.substr(at).starts_with(":=")) {
        at = blanksEnd(line, at + 2);
    } else if (at < line.size() && line[at] == '=' && line.starts_with("var ")) {
        at = blanksEnd(line, at + 1);
    } else if (line.starts_with("var ")) {
        return typeAt(line, at);
    } else {
        return {};
    }
    if (const std::string_view type = assertedType(line.substr(at)); !type.empty()) return type;
    if (const std::string_view maker = makerAt(line, at); !maker.empty()) return maker;
    if (first_of_several) return {};
    if (line.substr(at).starts_with("new(")) return typeAt(line, at + 4);
    if (at < line.size() && line[at] == '&') ++at;
    const std::string_view type = typeAt(line, at);
    // A composite literal's type: `T{`, `pkg.T{`.
    const size_t end = type.empty() ? 0 : static_cast<size_t>(type.data() - line.data()) + type.size();
    return end != 0 && end < line.size() && line[end] == '{' ? type : std::string_view{};
}

// An embedded field (`\thttp.FileSystem`, `\t*Reader`) at `at`, the line
// starting at `line_start`: its type, which is its name; empty for any
// other line.
std::string_view embeddedField(std::string_view body, size_t line_start, size_t at, std::string_view name) {
    size_t start = at;
    if (start > line_start && body[start - 1] == '.') {
        --start;
        while (start > line_start && isWordByte(byteAt(body, start - 1))) --start;
        if (start + 1 == at) return {};
    }
    const size_t type_start = start;
    if (start > line_start && body[start - 1] == '*') --start;
    if (start == line_start || !trimBlanks(body.substr(line_start, start - line_start)).empty()) return {};
    const size_t end = at + name.size();
    const size_t line_end = std::min(body.find('\n', end), body.size());
    std::string_view rest = trimBlanks(body.substr(end, line_end - end));
    // A tag or a comment may follow.
    if (!rest.empty() && rest.front() != '`' && rest.front() != '"' && !rest.starts_with("//")) return {};
    return body.substr(type_start, end - type_start);
}

// A field of a struct in the body (`\tread atomic.Value`), or a variable of
// the file (`var cache T`): the first line that declares `name` so.
std::string_view fieldType(std::string_view body, std::string_view name) {
    for (size_t at = body.find(name); at != std::string_view::npos; at = body.find(name, at + 1)) {
        // Inside a longer word: neither a field's name nor its type.
        if ((at > 0 && isWordByte(byteAt(body, at - 1))) ||
            (at + name.size() < body.size() && isWordByte(byteAt(body, at + name.size())))) {
            continue;
        }
        const size_t newline = body.rfind('\n', at);
        const size_t line_start = newline == std::string_view::npos ? 0 : newline + 1;
        const std::string_view before = body.substr(line_start, at - line_start);
        if (const std::string_view type = embeddedField(body, line_start, at, name); !type.empty()) return type;
        const bool field = !before.empty() && trimBlanks(before).empty();
        const bool variable = before == "var ";
        if (!field && !variable) continue;
        const size_t end = at + name.size();
        if (end >= body.size() || !isBlank(byteAt(body, end))) continue;
        const size_t line_end = std::min(body.find('\n', at), body.size());
        const std::string_view rest = body.substr(end, line_end - end);
        if (trimBlanks(rest).starts_with('=')) {
            // A variable given a value (`var Fss = []Fs{`).
            if (!variable) continue;
            const std::string_view type = localType(body.substr(line_start, line_end - line_start), name);
            if (!type.empty()) return type;
            continue;
        }
        if (const std::string_view type = typeAt(rest, 0); !type.empty()) return type;
    }
    return {};
}

}  // namespace

namespace {

// The value of a range clause that gives `name` its elements (`for _, fs :=
// range Fss {`: `Fss {`); empty elsewhere.
std::string_view rangedValue(std::string_view line, std::string_view name) {
    line = trimBlanks(line);
    constexpr std::string_view kRange = ":= range ";
    const size_t assign = line.find(kRange);
    if (!line.starts_with("for ") || assign == std::string_view::npos) return {};
    const std::string_view names = line.substr(4, assign - 4);
    const size_t comma = names.find(',');
    if (comma == std::string_view::npos || trimBlanks(names.substr(comma + 1)) != name) return {};
    return trimBlanks(line.substr(assign + kRange.size()));
}

// Whether the named type at `type` of `text` is the element of a slice or an
// array written before it (`[]*Node`), no type of its own.
bool isElement(std::string_view text, std::string_view type) {
    size_t at = static_cast<size_t>(type.data() - text.data());
    while (at > 0 && text[at - 1] == '*') --at;
    return at > 0 && text[at - 1] == ']';
}

std::string_view declaredType(std::string_view body, size_t at, std::string_view name, bool nested);

// The type of the elements a range clause's value gives (`range []Fs{a, b}`,
// `range Fss` where `var Fss = []Fs{`); empty where the text does not say.
std::string_view elementType(std::string_view body, size_t at, std::string_view ranged, bool nested) {
    if (ranged.starts_with("[]")) {
        const std::string_view type = typeAt(ranged, 0);
        const size_t end = type.empty() ? 0 : static_cast<size_t>(type.data() - ranged.data()) + type.size();
        return end != 0 && end < ranged.size() && ranged[end] == '{' ? type : std::string_view{};
    }
    const size_t end = wordBytesEnd(ranged, 0);
    if (nested || end == 0 || (end < ranged.size() && ranged[end] != ' ' && ranged[end] != '{')) return {};
    const std::string_view type = declaredType(body, at, ranged.substr(0, end), true);
    if (type.empty() || type.ends_with('(') || type.data() < body.data() ||
        type.data() >= body.data() + body.size()) {
        return {};
    }
    return isElement(body, type) ? type : std::string_view{};
}

// The type of the field `field` that the struct `type` of the body declares
// (`type Parser struct {\n\ts *scanner`: scanner); empty where the body
// declares no such struct or it no such field.
std::string_view structFieldType(std::string_view body, std::string_view type, std::string_view field) {
    if (type.empty() || type.find('.') != std::string_view::npos || type.ends_with('(')) return {};
    for (size_t at = body.find("type "); at != std::string_view::npos; at = body.find("type ", at + 1)) {
        if (at > 0 && body[at - 1] != '\n') continue;
        const size_t name = blanksEnd(body, at + 5);
        const size_t name_end = wordBytesEnd(body, name);
        if (body.substr(name, name_end - name) != type) continue;
        const size_t line_end = std::min(body.find('\n', at), body.size());
        if (trimBlanks(body.substr(name_end, line_end - name_end)) != "struct {") return {};
        for (size_t line = line_end + 1; line < body.size();) {
            const size_t end = std::min(body.find('\n', line), body.size());
            const std::string_view text = trimBlanks(body.substr(line, end - line));
            if (text.starts_with('}')) return {};
            const size_t word_end = wordBytesEnd(text, 0);
            if (text.substr(0, word_end) == field && word_end < text.size() && isBlank(byteAt(text, word_end))) {
                return typeAt(text, word_end);
            }
            line = end + 1;
        }
        return {};
    }
    return {};
}

std::string_view declaredType(std::string_view body, size_t at, std::string_view name, bool nested) {
    // A field of a value (`m.read`): the field's type where the file declares
    // it, in the struct the value's type names where the file declares that
    // (`p.s` of `func (p *Parser)`), else its first field of the name.
    if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        if (!nested) {
            std::string_view type = declaredType(body, at, name.substr(0, name.find('.')), false);
            for (size_t from = name.find('.'); !type.empty() && from < dot;) {
                const size_t next = name.find('.', from + 1);
                type = structFieldType(body, type, name.substr(from + 1, next - from - 1));
                from = next;
            }
            if (const std::string_view field = structFieldType(body, type, name.substr(dot + 1)); !field.empty()) {
                return field;
            }
        }
        return fieldType(body, name.substr(dot + 1));
    }
    const size_t floor = at > kFunctionReach ? at - kFunctionReach : 0;
    // The function's head: the nearest line above that opens with `func`.
    size_t head = std::string_view::npos;
    for (size_t line = body.rfind('\n', at); line != std::string_view::npos && line >= floor;) {
        if (body.substr(line + 1).starts_with("func")) {
            head = line + 1;
            break;
        }
        if (line == 0) break;
        line = body.rfind('\n', line - 1);
    }
    if (head == std::string_view::npos) {
        if (floor != 0 || !body.starts_with("func")) return {};
        head = 0;
    }
    // The locals above the use, the nearest first.
    const size_t head_end = std::min(body.find('\n', head), at);
    for (size_t end = body.rfind('\n', at); end != std::string_view::npos && end > head_end;) {
        const size_t start = body.rfind('\n', end - 1);
        const std::string_view line = body.substr(start + 1, end - start - 1);
        if (line.find(name) != std::string_view::npos) {
            if (const std::string_view type = localType(line, name); !type.empty()) return type;
            if (const std::string_view ranged = rangedValue(line, name); !ranged.empty()) {
                return elementType(body, start + 1, ranged, nested);
            }
            // A parameter of a function literal (`test := func(d Dir) {`).
            if (const size_t literal = line.find("func("); literal != std::string_view::npos) {
                const std::string_view type = parameterType(line.substr(literal + 4), name);
                if (!type.empty()) return type;
            }
        }
        end = start;
    }
    // The head's receiver and parameters, up to the body's '{'.
    const size_t brace = body.find('{', head);
    const std::string_view signature = body.substr(head, std::min(brace, at) - head);
    if (const std::string_view type = parameterType(signature, name); !type.empty()) return type;
    return fieldType(body.substr(0, head), name);
}

}  // namespace

std::string_view goDeclaredType(std::string_view body, size_t at, std::string_view name) {
    return declaredType(body, at, name, false);
}

// The types a struct whose head is the line at `start` (`type T struct {`)
// embeds: its fields written as a type alone (`\tObjectStorage`, `\t*pkg.T`);
// and its other fields of a named type, one a line (`\tKey *packet.PrivateKey`).
void addEmbedded(std::string_view body, size_t start, std::vector<FunctionResult>& out) {
    const size_t name = blanksEnd(body, start + 5);
    const size_t name_end = wordBytesEnd(body, name);
    const size_t line_end = std::min(body.find('\n', start), body.size());
    const std::string_view rest = trimBlanks(body.substr(name_end, line_end - name_end));
    if (name_end == name || rest != "struct {") return;
    for (size_t line = line_end + 1; line < body.size();) {
        const size_t end = std::min(body.find('\n', line), body.size());
        std::string_view field = trimBlanks(body.substr(line, end - line));
        if (field.starts_with('}')) return;
        if (const size_t tag = field.find_first_of("`/\""); tag != std::string_view::npos) {
            field = trimBlanks(field.substr(0, tag));
        }
        const std::string_view type = typeAt(field, 0);
        if (!type.empty() && field.substr(static_cast<size_t>(type.data() - field.data()) + type.size()).empty() &&
            !field.starts_with('[')) {
            out.push_back({{}, type, body.substr(name, name_end - name)});
        } else if (const size_t word_end = wordBytesEnd(field, 0); word_end != 0 && word_end < field.size() &&
                                                                   isBlank(byteAt(field, word_end))) {
            if (const std::string_view named = typeAt(field, word_end); !named.empty()) {
                out.push_back({field.substr(0, word_end), named, {}, FunctionResult::Of::Field});
            }
        }
        line = end + 1;
    }
}

// A variable of a `var (` block (`\tstd = New()`, `\tcache T`, `\tp = &T{`):
// its type, or the call that made it.
void addBlockVariable(std::string_view line, std::vector<FunctionResult>& out) {
    const size_t name = blanksEnd(line, 0);
    const size_t name_end = wordBytesEnd(line, name);
    if (name == 0 || name_end == name || name_end >= line.size() || !isBlank(byteAt(line, name_end))) return;
    size_t at = blanksEnd(line, name_end);
    std::string_view type;
    if (at < line.size() && line[at] == '=') {
        at = blanksEnd(line, at + 1);
        type = makerAt(line, at);
        if (type.empty()) {
            if (at < line.size() && line[at] == '&') ++at;
            type = typeAt(line, at);
            const size_t end = type.empty() ? 0 : static_cast<size_t>(type.data() - line.data()) + type.size();
            if (end == 0 || end >= line.size() || line[end] != '{') type = {};
        }
    } else if (!line.substr(at).starts_with("//")) {
        type = typeAt(line, at);
    }
    if (!type.empty()) out.push_back({line.substr(name, name_end - name), type, {}, FunctionResult::Of::Variable});
}

void goFunctionResults(std::string_view body, std::vector<FunctionResult>& out) {
    for (size_t start = 0; start < body.size();) {
        const size_t line_end = std::min(body.find('\n', start), body.size());
        const size_t next_line = line_end + 1;
        if (body.substr(start).starts_with("type ")) addEmbedded(body, start, out);
        if (body.substr(start).starts_with("var ")) {
            // A variable of the file (`var table = policyTable{`, `var std = New(`).
            const std::string_view line = body.substr(start, line_end - start);
            const size_t name = blanksEnd(line, 4);
            const std::string_view word = line.substr(name, wordBytesEnd(line, name) - name);
            if (const std::string_view type = word.empty() ? word : localType(line, word); !type.empty()) {
                out.push_back({word, type, {}, FunctionResult::Of::Variable});
            }
        }
        if (trimBlanks(body.substr(start, line_end - start)) == "var (" && body[start] == 'v') {
            // A block of the file's variables (`var (\n\tstd = New()\n)`), one a line;
            // a function's own block is indented.
            size_t line = next_line;
            for (; line < body.size();) {
                const size_t end = std::min(body.find('\n', line), body.size());
                const std::string_view text = body.substr(line, end - line);
                if (text.starts_with(')')) break;
                addBlockVariable(text, out);
                line = end + 1;
            }
            start = line;
            continue;
        }
        if (!body.substr(start).starts_with("func ")) {
            start = next_line;
            continue;
        }
        size_t name = blanksEnd(body, start + 5);
        FunctionResult::Of of = FunctionResult::Of::Function;
        if (name < body.size() && body[name] == '(') {
            // A method: `func (r *T) name(`.
            const size_t close = body.find(')', name);
            if (close == std::string_view::npos || close > line_end) {
                start = next_line;
                continue;
            }
            name = blanksEnd(body, close + 1);
            of = FunctionResult::Of::Method;
        }
        const size_t name_end = wordBytesEnd(body, name);
        start = next_line;
        if (name_end == name) continue;
        size_t at = name_end;
        // Type parameters (`func Map[K comparable, V any](`), then the parameters, over lines.
        int depth = 0;
        bool parameters = false;
        for (; at < body.size(); ++at) {
            const char c = body[at];
            if (c == '(' || c == '[') {
                ++depth;
            } else if (c == ')' || c == ']') {
                if (--depth == 0 && c == ')') {
                    parameters = true;
                    ++at;
                    break;
                }
            } else if (depth == 0 && c != ' ' && c != '\t') {
                break;
            }
        }
        if (!parameters) continue;
        at = blanksEnd(body, at);
        std::string_view type;
        if (at < body.size() && body[at] == '(') {
            // A result list: its first item, named (`f *File`) or not (`*File`).
            const size_t item = blanksEnd(body, at + 1);
            const size_t word_end = wordBytesEnd(body, item);
            const size_t after = blanksEnd(body, word_end);
            const bool named = word_end != item && after > word_end && after < body.size() && body[after] != ',' &&
                               body[after] != ')' && body[after] != '.';
            type = typeAt(body, named ? after : item);
        } else if (at < body.size() && body[at] != '{') {
            type = typeAt(body, at);
        }
        out.push_back({body.substr(name, name_end - name), type, {}, of});
    }
}

}  // namespace prask

/*
 * Decides whether bytes can be written as they stand and, if not, rewrites them in git's quoted
 * form. terminalSafePath and terminalSafeText each ask their own test and hand what needs quoting
 * to quotedInto, which fills the caller's storage through appendGitQuoted. The returned view
 * points at the input or at that storage, so it must not outlive either, and reusing the storage
 * for another quoted text spoils the earlier view.
 */
#include "common/quoted_text.h"

#include <algorithm>
#include <new>

#include "common/utf8.h"

namespace prask {
namespace {

constexpr bool isControlByte(unsigned char byte) { return byte < 0x20 || byte == 0x7f; }

// The letter git writes after a backslash for `byte`, or 0 when it writes the
// byte in octal or as itself.
constexpr char quoteLetter(unsigned char byte) {
    switch (byte) {
        case '\a': return 'a';
        case '\b': return 'b';
        case '\t': return 't';
        case '\n': return 'n';
        case '\v': return 'v';
        case '\f': return 'f';
        case '\r': return 'r';
        case '"': return '"';
        case '\\': return '\\';
        default: return 0;
    }
}

}  // namespace

// A quote or a backslash alone does not make a path quoted; they are escaped only once a control
// byte is present.
bool pathNeedsQuoting(std::string_view path) {
    return std::any_of(path.begin(), path.end(), [](char c) { return isControlByte(static_cast<unsigned char>(c)); });
}

bool textNeedsQuoting(std::string_view text) {
    for (size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (isControlByte(byte) && byte != '\t') return true;
            ++at;
            continue;
        }
        const uint8_t length = utf8SequenceLength(text, at);
        if (length == 0) return true;
        at += length;
    }
    return false;
}

void appendGitQuoted(std::string& out, std::string_view bytes) {
    out += '"';
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (const char letter = quoteLetter(byte); letter != 0) {
            out += '\\';
            out += letter;
        } else if (isControlByte(byte) || byte >= 0x80) {
            out += '\\';
            // The byte is split into 2, 3 and 3 bits: 0x1B gives 033 and 0xFF gives 377. The fixed
            // width keeps a digit that follows out of the escape.
            out += static_cast<char>('0' + (byte >> 6));
            out += static_cast<char>('0' + ((byte >> 3) & 7));
            out += static_cast<char>('0' + (byte & 7));
        } else {
            out += c;
        }
    }
    out += '"';
}

namespace {

std::string_view quotedInto(std::string& storage, std::string_view bytes) noexcept {
    try {
        storage.clear();
        appendGitQuoted(storage, bytes);
        return storage;
    } catch (const std::bad_alloc&) {
        // A literal needs no memory, and storage may hold a half-written text at this point.
        return "\"\"";
    }
}

}  // namespace

std::string_view terminalSafePath(std::string& storage, std::string_view path) noexcept {
    return pathNeedsQuoting(path) ? quotedInto(storage, path) : path;
}

std::string_view terminalSafeText(std::string& storage, std::string_view text) noexcept {
    return textNeedsQuoting(text) ? quotedInto(storage, text) : text;
}

}  // namespace prask

/*
 * Writes an NFA program as text by walking its states in index order, so a state's line number
 * matches the index other lines refer to. Each state kind adds its own payload to one growing
 * string.
 */
#include "support/nfa_dump.h"

#include <cstdio>

namespace prask {

std::string dumpNfaProgram(const NfaProgram& program) {
    std::string out = "start " + std::to_string(program.start) + "\n";
    for (size_t i = 0; i < program.states.size(); ++i) {
        const NfaState& state = program.states[i];
        out += std::to_string(i) + " ";
        const std::string next = " -> " + std::to_string(state.next);
        switch (state.kind) {
            case NfaKind::ByteClass:
                out += "byte_class";
                forEachByteRun(state.bytes, [&](uint8_t lo, uint8_t hi) {
                    // Eight bytes are enough: the longest run, such as " 61-63", takes six
                    // characters and the terminator. A single byte such as 'a' prints as " 61";
                    // its format has no place for `hi`, and printf ignores the surplus argument.
                    char buffer[8];
                    std::snprintf(buffer, sizeof buffer, lo == hi ? " %02X" : " %02X-%02X", lo, hi);
                    out += buffer;
                    return true;
                });
                out += next;
                break;
            case NfaKind::Split: out += "split " + std::to_string(state.next) + " " + std::to_string(state.second); break;
            case NfaKind::AssertStart: out += "assert_start" + next; break;
            case NfaKind::AssertEnd: out += "assert_end" + next; break;
            case NfaKind::AssertWord: out += "assert_word " + std::to_string(state.mask) + next; break;
            case NfaKind::AssertTextStart: out += "assert_text_start" + next; break;
            case NfaKind::AssertTextEnd: out += "assert_text_end" + next; break;
            case NfaKind::Match: out += "match"; break;
        }
        out += "\n";
    }
    return out;
}

}  // namespace prask

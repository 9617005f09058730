#!/usr/bin/env python3
"""Writes src/common/byte_tables.cpp: the byte statistics that steer the
literal searchers' choice of probe bytes.

- the byte-frequency table: expected occurrences of each byte in 65,536 bytes
  of typical source text (measured once; kept here as the source of truth);
- the rank table: round(16 * log2(1 + frequency));
- the class table: 32 classes of bytes that behave alike in text;
- the pair adjustment: per distance (1, 2, 3, 4 or more) and class pair, how
  much more (positive) or less (negative) often the two classes stand at that
  distance than their separate frequencies predict. -128 marks pairs that are
  never seen together.

Run from the repository root: tools/gen-byte-tables.py
"""
import math
import pathlib

FREQUENCY = [
    0, 0, 0, 0, 0, 0, 0, 0, 0, 759, 1607, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    11576, 41, 1137, 56, 15, 18, 36, 138, 529, 522, 256, 65, 774, 673, 868, 540,
    463, 368, 268, 187, 188, 177, 169, 130, 138, 133, 618, 133, 105, 415, 134, 32,
    48, 273, 141, 230, 139, 289, 126, 127, 74, 244, 53, 52, 167, 126, 183, 118,
    135, 36, 249, 298, 236, 102, 86, 74, 43, 51, 55, 154, 197, 154, 2, 573,
    271, 2445, 613, 1434, 1455, 4597, 792, 796, 853, 2442, 70, 290, 1586, 918, 2448, 2393,
    1184, 93, 2702, 2489, 3276, 1056, 477, 331, 461, 526, 75, 262, 72, 262, 3, 0,
    206, 1, 2, 1, 1, 1, 10, 1, 2, 2, 1, 1, 1, 1, 1, 1,
    8, 1, 10, 1, 204, 8, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 3, 2, 1, 1, 1, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 1, 1, 1, 4, 1, 1, 1, 1, 1, 1, 1, 1,
    0, 0, 6, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 227, 0, 0, 3, 3, 3, 3, 2, 0, 1, 1, 1, 1, 0,
    1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
]
assert len(FREQUENCY) == 256

RANK = [round(16 * math.log2(1 + f)) for f in FREQUENCY]

# Classes: space 0; the letters "etaonisdhrlymu" 1-14; '.' 15; "cpwgf" 16-20;
# line feed 21; 'b' 22; ',' 23; tab and carriage return 24; "jkqvxz" 25;
# upper case 26; digits 27; '_' 28; other printable ASCII 29; other controls
# and DEL 30; bytes 0x80-0xFF 31.
SPACE, PERIOD, LINE_FEED, COMMA, TAB_CR, RARE_LOWER = 0, 15, 21, 23, 24, 25
UPPER, DIGIT, UNDERSCORE, PUNCT, CONTROL, HIGH = 26, 27, 28, 29, 30, 31


def byte_class(b):
    c = chr(b)
    if b == 0x20:
        return SPACE
    if c in "etaonisdhrlymu":
        return 1 + "etaonisdhrlymu".index(c)
    if c == ".":
        return PERIOD
    if c in "cpwgf":
        return 16 + "cpwgf".index(c)
    if b == 0x0A:
        return LINE_FEED
    if c == "b":
        return 22
    if c == ",":
        return COMMA
    if b in (0x09, 0x0D):
        return TAB_CR
    if c in "jkqvxz":
        return RARE_LOWER
    if "A" <= c <= "Z":
        return UPPER
    if "0" <= c <= "9":
        return DIGIT
    if c == "_":
        return UNDERSCORE
    if 0x21 <= b <= 0x7E:
        return PUNCT
    if b >= 0x80:
        return HIGH
    return CONTROL


CLASS = [byte_class(b) for b in range(256)]
LOWER_CLASSES = list(range(1, 15)) + list(range(16, 21)) + [22, RARE_LOWER]
LETTER_CLASSES = LOWER_CLASSES + [UPPER]
WORD_CLASSES = LETTER_CLASSES + [DIGIT, UNDERSCORE]
NEVER = -128


def adjustment(distance, first, second):
    """The rule behind the table; distance is 1 to 4 (4 stands for 4 or more)."""
    fade = [1.0, 0.6, 0.4, 0.25][distance - 1]
    # Pairs that do not occur next to each other in text.
    if distance == 1:
        if first == SPACE and second == COMMA:
            return NEVER
        if first in (LINE_FEED, TAB_CR) and second == COMMA:
            return NEVER
        if CONTROL in (first, second) and (first in LETTER_CLASSES or second in LETTER_CLASSES):
            return NEVER
        if first == HIGH and second in (SPACE, LINE_FEED, TAB_CR, COMMA, PERIOD) or \
                second == HIGH and first in WORD_CLASSES:
            # A multi-byte character ends before a separator, not before ASCII
            # text; it starts after one, so a letter right before it is rare.
            return -96
    if distance == 2 and CONTROL in (first, second) and {first, second} & {UPPER, DIGIT}:
        return NEVER
    # Runs of one kind cluster far more than independent bytes would.
    if first == DIGIT and second == DIGIT:
        return round(96 * fade)
    if first == UPPER and second == UPPER:
        return round(38 * fade)
    if first == UNDERSCORE and second == UNDERSCORE:
        return round(41 * fade)
    if first == HIGH and second == HIGH:
        return round(90 * fade)
    if first == SPACE and second == SPACE:
        return round(30 * fade)
    if first == TAB_CR and second in (TAB_CR, LINE_FEED):
        return round(50 * fade)
    if first == LINE_FEED and second in (SPACE, TAB_CR, LINE_FEED):
        return round(24 * fade)
    # A doubled letter is rarer than its frequency squared suggests.
    if distance == 1 and first == second and first in LOWER_CLASSES:
        return -32
    # Letters go together; letters and digits less so.
    if first in LOWER_CLASSES and second in LOWER_CLASSES:
        return round(12 * fade)
    if {first, second} <= {DIGIT, UPPER, UNDERSCORE} | set(LOWER_CLASSES):
        return round(-10 * fade)
    if PUNCT in (first, second) and SPACE in (first, second):
        return round(8 * fade)
    return 0


PAIR = [[[adjustment(d, a, b) for b in range(32)] for a in range(32)] for d in range(1, 5)]
assert PAIR[0][DIGIT][DIGIT] == 96 and PAIR[0][UNDERSCORE][UNDERSCORE] == 41
assert PAIR[0][UPPER][UPPER] == 38 and PAIR[0][1][1] == -32 and PAIR[0][SPACE][COMMA] == NEVER
assert all(-128 <= v <= 125 for plane in PAIR for row in plane for v in row)
assert all(v != NEVER for plane in PAIR[2:] for row in plane for v in row)


def rows(values, per_line):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + " ".join(f"{v}," for v in values[i:i + per_line]))
    return "\n".join(out)


def main():
    root = pathlib.Path(__file__).resolve().parent.parent
    planes = []
    for d, plane in enumerate(PAIR):
        body = "\n".join("        {{" + ", ".join(str(v) for v in row) + "}}," for row in plane)
        planes.append(f"    {{{{  // distance {d + 1}{' or more' if d == 3 else ''}\n{body}\n    }}}},")
    text = f"""// GENERATED by tools/gen-byte-tables.py; edit the script, not this file.
#include "common/byte_tables.h"

namespace prask {{

const std::array<uint16_t, 256> kByteFrequencyTable = {{
{rows(FREQUENCY, 16)}
}};

const std::array<uint16_t, 256> kByteRankTable = {{
{rows(RANK, 16)}
}};

const std::array<uint8_t, 256> kByteClassTable = {{
{rows(CLASS, 16)}
}};

const std::array<std::array<std::array<int8_t, 32>, 32>, 4> kPairAdjustTable = {{{{
{chr(10).join(planes)}
}}}};

}}  // namespace prask
"""
    (root / "src/common/byte_tables.cpp").write_text(text)


if __name__ == "__main__":
    main()

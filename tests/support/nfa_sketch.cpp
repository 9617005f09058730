/*
 * Builds NFA programs from a short pattern notation or from random draws, and derives from a
 * finished NFA its lazy DFA program and its possible first bytes. For the notation, SketchParser
 * first makes a tree of Nodes, and compile then walks that tree from back to front, handing each
 * piece the index of the state that follows it. The Match states must therefore be in the program
 * before anything is compiled. A tree is kept between the two steps because a counted repeat
 * compiles the same child several times.
 */
#include "support/nfa_sketch.h"

#include <cstdio>
#include <cstdlib>
#include <memory_resource>
#include <optional>
#include <vector>

#include "common/bytes.h"
#include "pattern/dfa/lazy_dfa_cache.h"

namespace prask::test {

namespace {

// Stands in Repeat's `max` for no upper limit. The notation has no sign for counts, so it cannot
// be written by hand.
constexpr int kUnbounded = -1;

// Which fields count depends on `kind`: `bytes` for Bytes, `look` for Look, with `mask` read for
// AssertWord alone, and `min`, `max` and `lazy` for Repeat, which has exactly one child. Children
// are held by value, so a node owns its whole subtree.
struct Node {
    enum class Kind { Empty, Bytes, Look, Concat, Alternate, Repeat } kind = Kind::Empty;
    ByteSet bytes;
    NfaKind look = NfaKind::AssertStart;
    uint8_t mask = 0;
    std::vector<Node> children;
    int min = 0;
    int max = 0;
    bool lazy = false;

    static Node of(Kind kind) {
        Node node;
        node.kind = kind;
        return node;
    }
};

// Being noreturn lets the parser call this where a value is due, or at the end of a switch case,
// without a return after it. The pattern is printed with an explicit length because a string_view
// need not end in a null byte.
[[noreturn]] void malformed(std::string_view pattern, size_t at) {
    std::fprintf(stderr, "malformed sketch '%.*s' at %zu\n", static_cast<int>(pattern.size()), pattern.data(), at);
    std::abort();
}

ByteSet wordBytes() {
    ByteSet set;
    for (unsigned b = 0; b < 256; ++b) {
        if (isWordByte(static_cast<uint8_t>(b))) set.insert(static_cast<uint8_t>(b));
    }
    return set;
}

// Flips all 256 bits, so a negated set also takes in '\n' and the bytes from 0x80 up. The
// complement of an empty set is every byte, which is how '.' starts out.
ByteSet complement(const ByteSet& set) {
    ByteSet out;
    for (int w = 0; w < 4; ++w) out.words[w] = ~set.words[w];
    return out;
}

// Recursive descent with one method for each binding strength: alternation calls concatenation,
// which calls repetition, which calls atom, and atom goes back to alternation for a group. They
// share the cursor `at_`, which moves forward only, and each leaves it just past what it read.
// peek() does no bounds check, so more() has to come first.
class SketchParser {
public:
    explicit SketchParser(std::string_view text) : text_(text) {}

    Node parse() {
        Node node = alternation();
        // concatenation stops at any ')', so one without an opening partner is caught here: "a)"
        // stops at 1 while the size is 2.
        if (at_ != text_.size()) malformed(text_, at_);
        return node;
    }

private:
    bool more() const { return at_ < text_.size(); }
    char peek() const { return text_[at_]; }

    Node alternation() {
        Node first = concatenation();
        // A lone branch is passed up unwrapped, so an Alternate has at least two children.
        if (!more() || peek() != '|') return first;
        Node alt = Node::of(Node::Kind::Alternate);
        alt.children.push_back(std::move(first));
        while (more() && peek() == '|') {
            ++at_;
            alt.children.push_back(concatenation());
        }
        return alt;
    }

    Node concatenation() {
        // May stay without children, as for "", "()" or the right side of "a|". Such a node adds
        // no state and compiles to its successor.
        Node cat = Node::of(Node::Kind::Concat);
        while (more() && peek() != '|' && peek() != ')') cat.children.push_back(repetition());
        return cat;
    }

    int number() {
        // At least one digit is required, so "{}" and "{,3}" abort instead of being read as
        // literals.
        if (!more() || !isAsciiDigit(static_cast<uint8_t>(peek()))) malformed(text_, at_);
        int value = 0;
        while (more() && isAsciiDigit(static_cast<uint8_t>(peek()))) value = value * 10 + (text_[at_++] - '0');
        return value;
    }

    Node repetition() {
        Node node = atom();
        while (more() && (peek() == '*' || peek() == '+' || peek() == '?' || peek() == '{')) {
            Node rep = Node::of(Node::Kind::Repeat);
            const char q = text_[at_++];
            if (q == '*') {
                rep.min = 0, rep.max = kUnbounded;
            } else if (q == '+') {
                rep.min = 1, rep.max = kUnbounded;
            } else if (q == '?') {
                rep.min = 0, rep.max = 1;
            } else {
                // The first number sets both bounds, and a comma then replaces the upper one:
                // "{3}" gives 3 and 3, "{2,}" gives 2 and kUnbounded, "{2,5}" gives 2 and 5.
                rep.min = rep.max = number();
                if (more() && peek() == ',') {
                    ++at_;
                    rep.max = more() && peek() == '}' ? kUnbounded : number();
                }
                if (!more() || text_[at_++] != '}') malformed(text_, at_);
            }
            if (more() && peek() == '?') {
                rep.lazy = true;
                ++at_;
            }
            rep.children.push_back(std::move(node));
            node = std::move(rep);
        }
        return node;
    }

    static Node bytesNode(const ByteSet& set) {
        Node node = Node::of(Node::Kind::Bytes);
        node.bytes = set;
        return node;
    }
    static Node lookNode(NfaKind kind, uint8_t mask = 0) {
        Node node = Node::of(Node::Kind::Look);
        node.look = kind;
        node.mask = mask;
        return node;
    }

    uint8_t hexByte() {
        if (at_ + 2 > text_.size()) malformed(text_, at_);
        // strtoul reads up to a terminator, which a view into the pattern lacks, so the two digits
        // are copied into a string first.
        const std::string digits(text_.substr(at_, 2));
        at_ += 2;
        return static_cast<uint8_t>(std::strtoul(digits.c_str(), nullptr, 16));
    }

    // A class escape (\d \w \s, upper case negated) or one byte.
    std::optional<ByteSet> classEscape(char c) {
        ByteSet set;
        // Setting bit 0x20 folds the letter's case: 'D' (0x44) becomes 'd' (0x64). The same bit of
        // the unchanged `c` decides at the end whether the set is negated.
        switch (c | 0x20) {
            case 'd': set.insertRange('0', '9'); break;
            case 'w': set = wordBytes(); break;
            case 's':
                for (char space : {' ', '\t', '\n', '\r', '\f', '\v'}) set.insert(static_cast<uint8_t>(space));
                break;
            default: return std::nullopt;
        }
        return (c & 0x20) ? set : complement(set);
    }

    // Needs at least one byte left, which concatenation checks before it calls repetition. `here`
    // keeps the position of the opening byte, so an unclosed group is reported where it starts
    // rather than at the end of the text.
    Node atom() {
        const size_t here = at_;
        const char c = text_[at_++];
        switch (c) {
            case '(': {
                // A group leaves no node of its own: the inner tree is returned as one atom, which
                // is enough for a following quantifier to cover all of it.
                Node inner = alternation();
                if (!more() || text_[at_++] != ')') malformed(text_, here);
                return inner;
            }
            case '[': return byteClass();
            case '.': {
                ByteSet set = complement(ByteSet{});
                set.erase('\n');
                return bytesNode(set);
            }
            case '^': return lookNode(NfaKind::AssertStart);
            case '$': return lookNode(NfaKind::AssertEnd);
            case '\\': {
                if (!more()) malformed(text_, here);
                const char e = text_[at_++];
                switch (e) {
                    case 'A': return lookNode(NfaKind::AssertTextStart);
                    case 'z': return lookNode(NfaKind::AssertTextEnd);
                    case 'b': return lookNode(NfaKind::AssertWord, kWordBoundaryMask);
                    case 'B': return lookNode(NfaKind::AssertWord, kNotWordBoundaryMask);
                    case '<': return lookNode(NfaKind::AssertWord, kWordStartMask);
                    case '>': return lookNode(NfaKind::AssertWord, kWordEndMask);
                    case 'h': return lookNode(NfaKind::AssertWord, kWordStartHalfMask);
                    case 'H': return lookNode(NfaKind::AssertWord, kWordEndHalfMask);
                    case 'x': {
                        ByteSet set;
                        set.insert(hexByte());
                        return bytesNode(set);
                    }
                    default:
                        // Reached only after the looks and \x are ruled out, so \b is a word look.
                        // An escape without a meaning here is the byte itself: a backslash
                        // followed by 'n' is the letter n, and a newline has to be given as \x0A
                        // or as the raw byte.
                        if (auto set = classEscape(e)) return bytesNode(*set);
                        ByteSet set;
                        set.insert(static_cast<uint8_t>(e));
                        return bytesNode(set);
                }
            }
            case '*':
            case '+':
            case '?':
            case '{':
            case ')':
            // A quantifier with nothing before it ends here, so these bytes need a backslash to be
            // literal. ']' and '}' are not listed and stand for themselves outside a class.
            case '|': malformed(text_, here);
            default: {
                ByteSet set;
                set.insert(static_cast<uint8_t>(c));
                return bytesNode(set);
            }
        }
    }

    // One member of a class: a byte, or a whole escape class.
    ByteSet classItem(bool& single, uint8_t& byte) {
        const char c = text_[at_++];
        // `single` tells byteClass whether the item may start a range. `byte` is written only when
        // it stays true; a class escape such as \d clears it and returns its whole set.
        single = true;
        if (c == '\\' && more()) {
            const char e = text_[at_++];
            if (e == 'x') {
                byte = hexByte();
            } else if (auto set = classEscape(e)) {
                single = false;
                return *set;
            } else {
                byte = static_cast<uint8_t>(e);
            }
        } else {
            byte = static_cast<uint8_t>(c);
        }
        ByteSet set;
        set.insert(byte);
        return set;
    }

    Node byteClass() {
        const size_t here = at_;
        const bool negated = more() && peek() == '^';
        if (negated) ++at_;
        ByteSet set;
        bool first = true;
        // A ']' in first place, also after '^', is a member and does not close the class: "[]a]"
        // holds ']' and 'a'.
        while (more() && (peek() != ']' || first)) {
            first = false;
            bool single = false;
            uint8_t lo = 0;
            ByteSet item = classItem(single, lo);
            // A '-' makes a range only between a single byte and something other than ']'. In
            // "[a-z_]", `lo` is 'a', the '-' is skipped, `hi` is 'z', and '_' follows as its own
            // item; in "[a-]" the '-' is left for the next round as a plain byte.
            if (single && at_ + 1 < text_.size() && peek() == '-' && text_[at_ + 1] != ']') {
                ++at_;
                uint8_t hi = 0;
                classItem(single, hi);
                item.insertRange(lo, hi);
            }
            for (int w = 0; w < 4; ++w) set.words[w] |= item.words[w];
        }
        if (!more()) malformed(text_, here);
        ++at_;  // ']'
        return bytesNode(negated ? complement(set) : set);
    }

    std::string_view text_;
    size_t at_ = 0;
};

// Gives out an index rather than a reference, since a later push_back may move the states.
uint32_t add(NfaProgram& program, const NfaState& state) {
    program.states.push_back(state);
    return static_cast<uint32_t>(program.states.size() - 1);
}

// Appends the states of `node` so that they lead on to `next`, and returns the index of its entry.
// A successor's index must be known first, hence the reverse walk: for "ab" with Match at 0, 'b'
// becomes state 1 leading to 0, 'a' becomes state 2 leading to 1, and 2 is returned.
uint32_t compile(NfaProgram& program, const Node& node, uint32_t next) {
    switch (node.kind) {
        case Node::Kind::Empty: return next;
        case Node::Kind::Bytes: return add(program, nfaByteClass(node.bytes, next));
        case Node::Kind::Look:
            return add(program, node.look == NfaKind::AssertWord ? nfaWordLook(node.mask, next)
                                                                  : nfaAssert(node.look, next));
        case Node::Kind::Concat:
            for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) next = compile(program, *it, next);
            return next;
        case Node::Kind::Alternate: {
            // Starts with the last branch and puts a split in front for each earlier one, so
            // branches are preferred in written order. For "a|b|c" with Match at 0: c is 1, b is
            // 2, split(2, 1) is 3, a is 4, and split(4, 3) is 5, the entry.
            uint32_t entry = compile(program, node.children.back(), next);
            for (size_t k = node.children.size() - 1; k-- > 0;) {
                const uint32_t branch = compile(program, node.children[k], next);
                entry = add(program, nfaSplit(branch, entry));
            }
            return entry;
        }
        case Node::Kind::Repeat: {
            const Node& child = node.children.front();
            // A split prefers its first target, so greedy and lazy differ only in the order of the
            // two.
            const auto choice = [&](uint32_t take, uint32_t skip) {
                return node.lazy ? nfaSplit(skip, take) : nfaSplit(take, skip);
            };
            uint32_t tail = next;
            if (node.max == kUnbounded) {
                // The body leads back to the split and the split leads to the body, so neither
                // index can be known first. The split takes its place with dummy targets and is
                // overwritten once the body exists. For "a+" the split is state 1 and the body 2;
                // the required copy below becomes state 3, leading to 1.
                const uint32_t loop = add(program, nfaSplit(0, 0));
                const uint32_t body = compile(program, child, loop);
                program.states[loop] = choice(body, tail);
                tail = loop;
            } else {
                // One optional copy for each count above the minimum, each leading to the one made
                // before it. "a{1,3}" gives body 1 and split(1, 0) as 2, then body 3 and split(3,
                // 2) as 4; skipping a copy leads to the next optional one, not straight to the
                // end.
                for (int k = node.min; k < node.max; ++k) {
                    const uint32_t body = compile(program, child, tail);
                    tail = add(program, choice(body, tail));
                }
            }
            // Required copies come last because building runs backwards, which puts them in front
            // of the optional part. With "{0}" neither loop runs, and the child leaves no state at
            // all.
            for (int k = 0; k < node.min; ++k) tail = compile(program, child, tail);
            return tail;
        }
    }
    return next;
}

}  // namespace

NfaProgram sketchNfa(std::string_view pattern) {
    NfaProgram program;
    // Has to be the first state, so that kNfaMatchState is a valid successor when compile starts.
    program.states.push_back(nfaMatch());
    program.start = compile(program, SketchParser(pattern).parse(), kNfaMatchState);
    return program;
}

NfaProgram sketchNfaSet(std::initializer_list<std::string_view> patterns) {
    NfaProgram program;
    // All Match states go in before any pattern is compiled, so index k is both the pattern's
    // number and the state its branch leads to.
    for (size_t k = 0; k < patterns.size(); ++k) program.states.push_back(nfaMatch());
    std::vector<uint32_t> entries;
    uint32_t k = 0;
    for (std::string_view pattern : patterns) entries.push_back(compile(program, SketchParser(pattern).parse(), k++));
    // Needs at least one pattern, as back() on an empty vector is undefined. The splits are added
    // from the last entry to the first, so an earlier pattern is preferred over a later one.
    uint32_t start = entries.back();
    for (size_t i = entries.size() - 1; i-- > 0;) start = add(program, nfaSplit(entries[i], start));
    program.start = start;
    return program;
}

NfaProgram randomNfa(std::mt19937_64& rng, const RandomNfaShape& shape) {
    // Leaves room for at least one state that is not a Match. `target` covers the Match states
    // too, so an edge or the start itself may land on one.
    const uint32_t n = std::max<uint32_t>(shape.states, shape.match_states + 1);
    std::uniform_int_distribution<uint32_t> target(0, n - 1);
    // Repeated entries act as weights. With the default shape the list grows to ten entries, four
    // of them ByteClass, so about four states in ten consume a byte.
    std::vector<NfaKind> kinds = {NfaKind::ByteClass, NfaKind::ByteClass, NfaKind::ByteClass, NfaKind::ByteClass,
                                  NfaKind::Split, NfaKind::Split};
    if (shape.line_looks) kinds.insert(kinds.end(), {NfaKind::AssertStart, NfaKind::AssertEnd});
    if (shape.word_looks) kinds.insert(kinds.end(), {NfaKind::AssertWord, NfaKind::AssertWord});
    if (shape.text_looks) kinds.insert(kinds.end(), {NfaKind::AssertTextStart, NfaKind::AssertTextEnd});
    std::uniform_int_distribution<size_t> pick(0, kinds.size() - 1);

    NfaProgram program;
    for (uint32_t s = 0; s < shape.match_states; ++s) program.states.push_back(nfaMatch());
    for (uint32_t s = shape.match_states; s < n; ++s) {
        const NfaKind kind = kinds[pick(rng)];
        switch (kind) {
            case NfaKind::ByteClass: {
                ByteSet set;
                for (char c : shape.alphabet) {
                    // Each byte of the alphabet gets in about half the time, so a set may come out
                    // empty, and no byte leads on from such a state.
                    if (rng() % 2) set.insert(static_cast<uint8_t>(c));
                }
                program.states.push_back(nfaByteClass(set, target(rng)));
                break;
            }
            case NfaKind::Split: program.states.push_back(nfaSplit(target(rng), target(rng))); break;
            case NfaKind::AssertWord:
                program.states.push_back(nfaWordLook(static_cast<uint8_t>(rng() % 16), target(rng)));
                break;
            default: program.states.push_back(nfaAssert(kind, target(rng))); break;
        }
    }
    program.start = target(rng);
    return program;
}

std::string randomSample(std::mt19937_64& rng, std::string_view alphabet, uint32_t max_length) {
    // Length 0 is possible and skips the loop. For longer texts the alphabet must not be empty,
    // since its size is the divisor below.
    std::string text(rng() % (max_length + 1), ' ');
    for (char& c : text) c = alphabet[rng() % alphabet.size()];
    return text;
}

LazyDfaProgram makeLazyDfaProgram(const NfaProgram& nfa, bool anchored, bool with_skip_set, bool high_byte_gives_up) {
    LazyDfaProgram program;
    program.nfa = nfa.states;
    program.start_nfa = nfa.start;
    program.anchored = anchored;
    program.high_byte_gives_up = high_byte_gives_up;
    // Has to be settled before the byte classes are built, because they are split according to it.
    for (const NfaState& state : nfa.states) program.word_look |= state.kind == NfaKind::AssertWord;
    program.classes = buildByteClasses(nfa.states, program.word_look);
    if (!with_skip_set) return program;

    // A class belongs to the skip set when any follow kind moves the start
    // state somewhere else.
    auto cache = initLazyDfaCache(std::pmr::new_delete_resource(), program.nfa, program.start_nfa, anchored,
                                  program.word_look, program.classes);
    if (!cache) std::abort();
    // These steps build on one another: the seed goes into the emptied work set, closing the set
    // yields the flags, and addLazyState needs those flags to make the state that all transitions
    // below are compared with.
    cache->clearWork();
    cache->pushSeed(program.start_nfa);
    const uint64_t flags = closeLazyStateSet(*cache, LookContext{.at_start = true});
    const uint32_t start = addLazyState(*cache, flags).value().first;
    ByteSet moving;
    for (uint16_t c = 0; c < program.classes.count; ++c) {
        bool moves = false;
        for (FollowKind follow : {FollowKind::Other, FollowKind::Word, FollowKind::End}) {
            // Without word looks the Word follow kind is left out. One follow kind that leads away
            // from `start` is enough for the class to count as moving.
            if (follow == FollowKind::Word && !program.word_look) continue;
            moves |= computeLazyTransition(*cache, start, c, follow).value() != start;
        }
        if (!moves) continue;
        // Transitions are computed once for each class, so the class is turned back into its
        // member bytes here for the plan.
        for (unsigned b = 0; b < 256; ++b) {
            if (program.classes.class_of[b] == c) moving.insert(static_cast<uint8_t>(b));
        }
    }
    program.skip_set = makeByteSetPlan(moving);
    program.has_skip_set = true;
    return program;
}

// Walks every path from the start that consumes nothing and stops at the first byte class on each,
// so "a*b" gives 'a' and 'b'. A Match state adds nothing: the result does not show that a program
// can match empty text.
ByteSet firstBytes(const NfaProgram& nfa) {
    ByteSet bytes;
    std::vector<bool> seen(nfa.states.size());
    std::vector<uint32_t> pending{nfa.start};
    while (!pending.empty()) {
        const uint32_t s = pending.back();
        pending.pop_back();
        // A state can be pending more than once, as both sides of a split may lead to it. The
        // check also ends the walk on epsilon cycles, which randomNfa can produce.
        if (seen[s]) continue;
        seen[s] = true;
        const NfaState& state = nfa.states[s];
        if (state.kind == NfaKind::ByteClass) {
            for (int w = 0; w < 4; ++w) bytes.words[w] |= state.bytes.words[w];
        } else if (state.kind == NfaKind::Split) {
            pending.push_back(state.next);
            pending.push_back(state.second);
        } else if (state.kind != NfaKind::Match) {
            pending.push_back(state.next);
        }
    }
    return bytes;
}

}  // namespace prask::test

/*
 * Finds or appends a graph node by value: a key of the node's fields and its children's ids is
 * hashed and compared, and an equal key gives back the id assigned earlier.
 */
#include "pattern/intern/intern_table.h"

#include <algorithm>

namespace prask {
namespace {

uint64_t mix(uint64_t h, uint64_t word) {
    h ^= word + 0x9e3779b97f4a7c15 + (h << 6) + (h >> 2);
    h ^= h >> 30;
    h *= 0xbf58476d1ce4e5b9;
    h ^= h >> 27;
    h *= 0x94d049bb133111eb;
    return h ^ (h >> 31);
}

}  // namespace

size_t InternTable::KeyHash::operator()(const Key& key) const {
    const InternNode& node = key.node;
    const InternChildren& children = key.children;
    uint64_t h = mix(static_cast<uint64_t>(node.kind), node.flag | uint64_t{node.group} << 8);
    h = mix(h, children.left | uint64_t{children.right} << 32);
    for (uint64_t word : node.bytes.words) h = mix(h, word);
    // Ranges are hashed by content because KeyEqual compares them so; hashing the span's address
    // would let equal nodes get two ids.
    for (const CodePointRange& range : node.ranges) h = mix(h, range.lo | uint64_t{range.hi} << 32);
    return h;
}

bool InternTable::KeyEqual::operator()(const Key& a, const Key& b) const {
    const InternNode& x = a.node;
    const InternNode& y = b.node;
    return x.kind == y.kind && x.flag == y.flag && x.group == y.group && x.bytes == y.bytes &&
           std::ranges::equal(x.ranges, y.ranges) && a.children == b.children;
}

uint32_t InternTable::intern(const InternNode& node, InternChildren children) {
    // The proposed id is the current node count, so nodes_ and children_ must grow together right
    // after an insertion.
    auto [it, inserted] = index_.try_emplace(Key{node, children}, static_cast<uint32_t>(nodes_.size()));
    if (inserted) {
        nodes_.push_back(node);
        children_.push_back(children);
    }
    return it->second;
}

}  // namespace prask

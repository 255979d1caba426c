// The unit ids seen lately, to drop a record delivered again: the oldest is forgotten first.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_set>

namespace kestrel::lineview {

class SeenUnits {
public:
    explicit SeenUnits(std::size_t capacity) : m_capacity(capacity) {}
    // True the first time unitId comes (among the last capacity ones), false for a repeat.
    bool FirstTime(const std::string& unitId);
    std::size_t Size() const { return m_ids.size(); }

private:
    std::size_t m_capacity;
    std::unordered_set<std::string> m_ids;
    // Oldest first; the set's elements stay where they are when it grows.
    std::deque<const std::string*> m_order;
};

}  // namespace kestrel::lineview

// A set and the order of its arrivals, each id kept once.
#include "lineview/seen_units.h"

namespace kestrel::lineview {

bool SeenUnits::FirstTime(const std::string& unitId) {
    const auto [where, inserted] = m_ids.insert(unitId);
    if (!inserted) {
        return false;
    }
    m_order.push_back(&*where);
    if (m_order.size() > m_capacity) {
        m_ids.erase(m_ids.find(*m_order.front()));
        m_order.pop_front();
    }
    return true;
}

}  // namespace kestrel::lineview

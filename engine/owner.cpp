// Bounded slot access for the owner's slots.
#include "owner.h"

namespace kestrel {

namespace {

bool IsSlotIndex(int slot) {
    return slot >= 0 && slot < MAX_SLOTS;
}

}  // namespace

std::string_view Owner::SlotPath(int slot) const {
    // The view points into the slot's own string, so it holds only until SetSlotPath changes that
    // slot.
    return IsSlotIndex(slot) ? std::string_view(m_slots[slot].path) : std::string_view();
}

std::uint32_t Owner::SlotSize(int slot) const {
    // Relaxed order makes the number itself whole but orders no other data, the path included.
    return IsSlotIndex(slot) ? m_slots[slot].size.load(std::memory_order_relaxed) : 0;
}

void Owner::SetSlotSize(int slot, std::uint32_t size) {
    if (IsSlotIndex(slot)) {
        m_slots[slot].size.store(size, std::memory_order_relaxed);
    }
}

void Owner::SetSlotPath(int slot, std::string path) {
    if (IsSlotIndex(slot)) {
        m_slots[slot].path = std::move(path);
    }
}

}  // namespace kestrel

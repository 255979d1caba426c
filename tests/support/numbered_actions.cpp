// Actions at numbered occasions, for the fakes of the engine's tests.
#include "tests/support/numbered_actions.h"

namespace kestrel::testing {

// Keeps actions in a map by occasion number, beside a running count, both under one mutex. Next
// takes the due action out under the lock and runs it after unlocking, so the action may itself
// call At, Next or Count. A second At for the same number replaces the first, and a number already
// counted past no longer fires.
void NumberedActions::At(std::size_t number, std::function<void()> action) {
    std::lock_guard lock(m_mutex);
    m_actions[number] = std::move(action);
}

void NumberedActions::Next(const std::function<void()>& counting) {
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        if (counting) {
            counting();
        }
        // Counted up before the lookup, so the first call looks for 1.
        const auto found = m_actions.find(++m_count);
        if (found != m_actions.end()) {
            action = std::move(found->second);
            m_actions.erase(found);
        }
    }
    if (action) {
        action();
    }
}

std::size_t NumberedActions::Count() const {
    std::lock_guard lock(m_mutex);
    return m_count;
}

}  // namespace kestrel::testing

// What a fake does at the nth time something happens to it (a pause, a box): a test acts there as
// if it happened at that moment of the download.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <mutex>

namespace kestrel::testing {

// Thread-safe: several download threads may count on one.
class NumberedActions {
public:
    // Runs action at the occasion with this number (1 for the first).
    void At(std::size_t number, std::function<void()> action);
    // Counts one more occasion, running counting under the lock (so that what it logs keeps the
    // count's order), then that occasion's action, if any, with no lock held.
    void Next(const std::function<void()>& counting = {});
    std::size_t Count() const;

private:
    mutable std::mutex m_mutex;
    std::size_t m_count = 0;
    std::map<std::size_t, std::function<void()>> m_actions;
};

}  // namespace kestrel::testing

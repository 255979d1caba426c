// What a download needs of the main window: the slots, its boxes, the monitor timer, the row's bar.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "image_slot.h"

namespace kestrel {

// Row passed with a box that no device row stands behind (discovery, the Download command).
inline constexpr int NO_DEVICE_ROW = -1;

class Owner {
public:
    virtual ~Owner() = default;

    // Slot access by index 0..4; any other index gives no path and size 0, and writes nothing.
    // An owner that stands in front of another reads and writes that one's slots.
    virtual std::string_view SlotPath(int slot) const;
    virtual std::uint32_t SlotSize(int slot) const;
    virtual void SetSlotSize(int slot, std::uint32_t size);
    // Window's thread only, and never while downloads run.
    virtual void SetSlotPath(int slot, std::string path);
    virtual const ImageSlots& Slots() const { return m_slots; }

    // A modal box owned by the main window with the error icon and an OK button. Callable from
    // any thread; returns when the operator has closed it. row is the device row or NO_DEVICE_ROW.
    virtual void ErrorBox(int row, std::string_view text, std::string_view title) = 0;
    // The application's standard box (OK, warning icon, the application's title); blocks likewise.
    virtual void ApplicationBox(int row, std::string_view text) = 0;
    // Starts the 500 ms monitor timer with this id on the window's thread.
    virtual void StartMonitorTimer(std::uint32_t timerId) = 0;
    // Sets the row's progress bar to 0; returns once the window's thread has done it.
    virtual void ResetProgressBar(int row) = 0;

protected:
    ImageSlots m_slots;
};

}  // namespace kestrel

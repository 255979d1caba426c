// The application shell: runs the main window modally; the program ends when it closes.
#pragma once

#include <optional>

#include "device/device_access.h"
#include "engine/pacer.h"

namespace kestrel {

class CKestrelApp {
public:
    // The device access and pacer that the main window's downloads use, both outliving the app,
    // and the limit on a device's reply (none: no limit).
    // With handsFree, Download runs a line from the start.
    CKestrelApp(DeviceAccess& devices, Pacer& pacer, std::optional<double> replyTimeoutSeconds,
                bool handsFree = false);

    // Runs the main window until it ends, whichever way; always false: the program ends then.
    bool InitInstance();

private:
    DeviceAccess& m_devices;
    Pacer& m_pacer;
    std::optional<double> m_replyTimeoutSeconds;
    bool m_handsFree;
};

}  // namespace kestrel

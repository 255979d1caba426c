// The application shell: runs the main window modally; the program ends when it closes.
#pragma once

#include "device/device_access.h"
#include "engine/pacer.h"

namespace kestrel {

class CKestrelApp {
public:
    // The device access and pacer that the main window's downloads use; both outlive the app.
    CKestrelApp(DeviceAccess& devices, Pacer& pacer);

    // Runs the main window until it ends, whichever way; always false: the program ends then.
    bool InitInstance();

private:
    DeviceAccess& m_devices;
    Pacer& m_pacer;
};

}  // namespace kestrel

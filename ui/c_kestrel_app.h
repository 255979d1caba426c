// The application shell: runs the main window modally; the program ends when it closes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "bench_memory.h"
#include "device/device_access.h"
#include "engine/pacer.h"
#include "launch_options.h"

namespace kestrel {

class CKestrelApp {
public:
    // The device access and pacer that the main window's downloads use, both outliving the app,
    // the limit on a device's reply (none: no limit), and the bench the window remembers (none:
    // it remembers nothing), outliving the app too. With handsFree, Download runs a line from the
    // start. startingSlots are the files the window opens with in its first slots (the demo's).
    // line names the bench and says how it publishes.
    CKestrelApp(DeviceAccess& devices, Pacer& pacer, std::optional<double> replyTimeoutSeconds,
                BenchMemory* bench, bool handsFree = false,
                std::vector<std::string> startingSlots = {}, WindowLine line = {});

    // Runs the main window until it ends, whichever way; always false: the program ends then.
    bool InitInstance();

private:
    DeviceAccess& m_devices;
    Pacer& m_pacer;
    std::optional<double> m_replyTimeoutSeconds;
    BenchMemory* m_bench;
    bool m_handsFree;
    std::vector<std::string> m_startingSlots;
    WindowLine m_line;
};

}  // namespace kestrel

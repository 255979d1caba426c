// Every tick and time limit of a run and of the front ends that follow it: who owns each and why.
// The protocol's own pauses stay inline in the engine, pinned by its trace tables, and the links'
// waits are the device backends' (device/fifo_link_backend.h, device/usb_link_backend.cpp).
#pragma once

#include <chrono>

namespace kestrel::run {

// The run's: devices are started this far apart (scaled by the pacer's pace), as the Download
// command does, so that their first bytes do not all meet at once.
inline constexpr std::chrono::milliseconds THREAD_START_SPACING{200};

// Both front ends': while any download runs, the run is looked at this often for the reply limit
// (DownloadRun::Tick, the one place it is checked) and kestrel-cli's progress is drawn. Arrivals,
// signals and returned downloads wake a front end at once, so nothing else waits for this tick;
// an idle front end only waits on its descriptors.
inline constexpr std::chrono::milliseconds FRONT_END_TICK{100};

// The window's: each row's monitor timer shows its record this often, as the system's window
// does; its speed field is twice the bytes one period took.
inline constexpr std::chrono::milliseconds MONITOR_PERIOD{500};

// kestrel-cli --wait's: the listing is looked at this often (a count, not an arrival, is waited
// for), and a device counts once it has been listed for SETTLE_TIME, so that one still being set
// up (its pipes not yet served, its access rule not yet applied) is not started too early.
inline constexpr std::chrono::milliseconds DEVICE_COUNT_LOOK{100};
inline constexpr std::chrono::milliseconds SETTLE_TIME{500};

// kestrel-cli's outputs at the end, so that a reader that stopped reading cannot hold the exit:
// the console's waiting texts, the watch's unit lines on standard output, and the report into a
// pipe or a terminal. The unit records' own is the record writer's (report/unit_log.h,
// RECORDS_DRAIN_LIMIT, longer: a record is worth more than a line).
inline constexpr std::chrono::milliseconds FINAL_DRAIN_LIMIT{1000};
inline constexpr std::chrono::milliseconds UNIT_LINES_DRAIN_LIMIT{1000};
inline constexpr std::chrono::seconds REPORT_DRAIN_LIMIT{5};

}  // namespace kestrel::run

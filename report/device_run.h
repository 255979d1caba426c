// What happened to one device during a run, as the report tells it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/download_state.h"

namespace kestrel::report {

// One file group sent: a plain file, a package part or a chain list.
struct GroupRun {
    int slot = 0;
    std::string name;
    std::uint32_t length = 0;
    // Set once the checksum is about to be written.
    std::optional<std::uint32_t> checksum;
    // The REPLY_SIZE bytes the device answered with ("ACK", "NAK" or neither), as they came; none
    // when no reply came.
    std::optional<std::string> reply;
    double startSeconds = 0.0;
    // When the reply came, or when the download left the group without one.
    std::optional<double> endSeconds;
};

struct DeviceRun {
    int row = 0;
    std::string form;
    std::string devicePath;
    std::string usbPortPath;
    // The port a port list matches (the USB port path, or the file form's folder name), and the
    // USB serial number; empty where the device has none.
    std::string port;
    std::string serial;
    // The place the device is on: the bench's name for its port, else the port.
    std::string place;
    // Set when the download starts its monitor timer, and when its thread has returned: seconds
    // of the run, and the same moments as UTC stamps (empty while unknown).
    std::optional<double> startSeconds;
    std::optional<double> endSeconds;
    std::string startedAt;
    std::string endedAt;
    std::int32_t state = STATE_READY;
    std::vector<GroupRun> groups;
    // The boxes it showed and the CLI's own failure lines, as printed without the row.
    std::vector<std::string> errors;
    // What did not fail it but was out of the way: bytes read away where no reply was due.
    std::vector<std::string> warnings;
    // Bytes written to the device, and the time, when its current file part began.
    std::uint64_t fileStartBytes = 0;
    double fileStartSeconds = 0.0;
    // Stopped by the reply limit: its reply did not come, or (tookNoData) it did not take a write.
    bool replyTimedOut = false;
    bool tookNoData = false;
    bool interrupted = false;
};

}  // namespace kestrel::report

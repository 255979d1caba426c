// The body of one device's download thread.
#pragma once

#include <string_view>

#include "device_record.h"
#include "download_services.h"

namespace kestrel {

// Opens the device's link, sends the owner's slots, waits for each reply and publishes every step
// in record. A stop request ends it at the next pause or link call: nothing more is written, no
// further box is shown, its files and link are closed, and the record keeps the last state it
// published (a stopped download never reaches STATE_ALL_DONE).
void RunDeviceDownload(DeviceRecord& record, const DownloadServices& services);

// Ends a download whose work broke off on an exception (memory that could not be had, say): its
// link is closed already and it holds no name table; it ends as a connection failure whose box
// gives the reason, as every failure that leaves the device's stream unfinished does. Shows
// nothing once a stop has been requested; throws nothing.
void EndBrokenDownload(DeviceRecord& record, const DownloadServices& services,
                       std::string_view reason) noexcept;

}  // namespace kestrel

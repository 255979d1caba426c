// The body of one device's download thread.
#pragma once

#include "device_record.h"
#include "download_services.h"

namespace kestrel {

// Opens the device's link, sends the owner's slots, waits for each reply and publishes every step
// in record. A stop request ends it at the next pause or link call: nothing more is written, no
// further box is shown, its files and link are closed, and the record keeps the last state it
// published (a stopped download never reaches STATE_ALL_DONE).
void RunDeviceDownload(DeviceRecord& record, const DownloadServices& services);

}  // namespace kestrel

// A package: its boot-loader part and its OS part, sent as two files with one running checksum.
#pragma once

#include "download_context.h"

namespace kestrel {

// Sends slot's package as "EBOOT.nb0" (its first BOOT_PART_SIZE bytes) and "NK.bin" (the rest),
// each with its reply, and ends with STATE_ALL_DONE; or stops early with STATE_FILE_OPEN_ERROR or
// STATE_CONNECT_ERROR and its box. A package the file rules refuse (shorter than BOOT_PART_SIZE,
// or an OS part of 4 GiB or more) is refused before any of it is sent. The caller goes on with
// the next slot either way.
void SendPackage(int slot, DownloadContext& context, DeviceLink& link);

}  // namespace kestrel

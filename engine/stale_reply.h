// Bytes a device sent where no reply is due, read away so that a reply is only what comes after
// its own checksum: a late reply to an earlier, stopped run is never taken for this run's.
#pragma once

#include "device_link.h"
#include "download_context.h"

#include <cstddef>

namespace kestrel {

// Bytes asked for by each read: a multiple of every USB speed's bulk packet size, so that a read
// never ends in an overflow.
inline constexpr std::size_t STALE_READ_SIZE = 4096;

// Reads away what waits on the input pipe, without waiting for more, and tells the observer of
// any. False when the download has ended: asked to stop, or the device has gone (the connect
// error is then set).
bool ReadAwayStaleBytes(DownloadContext& context, DeviceLink& link);

}  // namespace kestrel

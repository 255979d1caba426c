// A chain list slot: the region announcement in place of the list's contents, then the data of
// every image it names under one running checksum.
#pragma once

#include <cstdint>
#include <memory>

#include "chain_list.h"
#include "download_context.h"
#include "file_announcement.h"
#include "image_file.h"

namespace kestrel {

// Reads the list that AnnounceFile has announced and opened as listFile. A list refused then
// shows its box, then STATE_FILE_OPEN_ERROR and "ROM File을 열 수 없습니다."; a listed image
// whose header is refused shows its box, in list order, and is sent all the same. Then writes the
// region signature, the region checksum, the count and the entries, closes listFile, and sends
// each listed image through AnnounceFile and SendFileData in STATE_SEND_CHAIN_IMAGE. names
// receives the list's names and is published through the record's chainNames while its images
// are sent; the caller keeps it until the download ends. checksum ends as the region checksum
// plus every listed byte. False when the download ends here.
bool SendChainData(const FileToSend& list, DownloadContext& context, DeviceLink& link,
                   ImageFile& listFile, const std::shared_ptr<ChainNames>& names,
                   std::uint32_t& checksum);

}  // namespace kestrel

// The data and the reply of one file group: what every plain file, package part and chain list
// goes through after AnnounceFile.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "download_context.h"
#include "file_announcement.h"
#include "image_file.h"

namespace kestrel {

// Sends exactly length bytes of the open file from its position, the length announced for it: in
// chunks of CHUNK_SIZE and a last, shorter write (which may be empty). Adds every byte to checksum
// and every count the device took to bytesSinceTick, pauses 10 ms after each write, and closes
// the file. False when no chunk buffer could be had, or the device did not take a chunk (state and
// box are then set), or the download was asked to stop, or the file changed since it was checked
// (it ended before length, or is found changed before the last write): FailFileChanged.
bool SendFileData(DownloadContext& context, DeviceLink& link, ImageFile& file, std::uint64_t length,
                  std::uint32_t& checksum);

// The data of a file group (a plain file or a package part): the progress context of a new file,
// STATE_SEND_IMAGE, then SendFileData of the announced length.
bool SendImageData(DownloadContext& context, DeviceLink& link, AnnouncedFile& announced,
                   std::uint32_t& checksum);

// Waits, 1000 ms per poll and without end, for the reply: the first REPLY_SIZE bytes the device
// sends, in as many pieces as it likes; bytes beyond them in the last read are dropped. Tells the
// observer, then publishes STATE_PROGRAM_DONE for "ACK" and STATE_PROGRAM_ERROR for anything
// else, with a box (NotAReplyText) when it is not "NAK" either; then pauses 1000 ms. Returns at
// once when the download is asked to stop, and with the connect error when the device has gone
// (no reply can come then).
void WaitForFlashReply(DownloadContext& context, DeviceLink& link);

// The box text for a reply that is neither "ACK" nor "NAK", its bytes escaped.
std::string NotAReplyText(std::span<const std::uint8_t> reply);

// Writes the checksum after its 1000 ms pause and after reading away what waits on the reply
// pipe, then waits for the reply. False when stopped or the device has gone.
bool SendChecksumAndWaitForReply(DownloadContext& context, DeviceLink& link,
                                 std::uint32_t checksum);

}  // namespace kestrel

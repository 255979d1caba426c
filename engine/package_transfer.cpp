// The two parts of a package over the ordinary per-file exchange.
#include "package_transfer.h"

#include <chrono>
#include <string>

#include "file_announcement.h"
#include "file_transfer.h"

namespace kestrel {

using namespace std::chrono_literals;

namespace {

// One part: name, length, data, checksum and reply. False when the package must stop here.
bool SendPart(const FileToSend& part, DownloadContext& context, DeviceLink& link,
              std::uint32_t& checksum) {
    // The boot part ends at the split, the OS part at the end of the package: each sends the
    // length it announced.
    auto announced = AnnounceFile(context, link, part);
    if (!announced) {
        return false;
    }
    return SendImageData(context, link, *announced, checksum) &&
           SendChecksumAndWaitForReply(context, link, checksum);
}

}  // namespace

void SendPackage(int slot, DownloadContext& context, DeviceLink& link) {
    const std::string path(context.GetOwner().SlotPath(slot));
    std::uint32_t checksum = 0;
    for (const PackagePart& part : PACKAGE_PARTS) {
        if (!SendPart({slot, FileKind::Package, path, part}, context, link, checksum)) {
            return;
        }
    }
    context.SetState(STATE_ALL_DONE);
    context.Pause(1000ms);
}

}  // namespace kestrel

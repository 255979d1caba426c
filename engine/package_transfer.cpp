// The two parts of a package over the ordinary per-file exchange.
#include "package_transfer.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <optional>
#include <string>

#include "file_transfer.h"
#include "image_file.h"
#include "messages.h"

namespace kestrel {

using namespace std::chrono_literals;

namespace {

struct PackagePart {
    std::string_view name;
    std::uint64_t offset;
};

constexpr std::array<PackagePart, 2> PARTS = {{
    {BOOT_PART_NAME, 0},
    {OS_PART_NAME, BOOT_PART_SIZE},
}};

// The box text that refuses a package of this size, or nullopt when both parts can be announced.
std::optional<std::string_view> PackageSizeRefusal(std::optional<std::uint64_t> size) {
    if (!size) {
        return TEXT_CANNOT_OPEN_ROM;
    }
    if (*size < BOOT_PART_SIZE) {
        return TEXT_PACKAGE_TOO_SHORT;
    }
    if (*size - BOOT_PART_SIZE > MAX_WIRE_LENGTH) {
        return TEXT_FILE_TOO_LARGE;
    }
    return std::nullopt;
}

// One part: name, length, data, checksum and reply. False when the package must stop here.
bool SendPart(int slot, const PackagePart& part, DownloadContext& context, DeviceLink& link,
              std::uint32_t& checksum) {
    DeviceRecord& record = context.Record();
    auto file = ImageFile::Open(std::string(context.GetOwner().SlotPath(slot)));
    const auto size = file ? file->Size() : std::nullopt;
    if (const auto refusal = PackageSizeRefusal(size)) {
        context.SetState(STATE_FILE_OPEN_ERROR);
        context.ErrorBox(*refusal, TITLE_FILE_ERROR);
        return false;
    }
    const auto length =
        static_cast<std::uint32_t>(part.offset == 0 ? BOOT_PART_SIZE : *size - BOOT_PART_SIZE);
    context.GetOwner().SetSlotSize(slot, length);
    record.currentFileLength.store(length, std::memory_order_relaxed);
    std::array<std::uint8_t, NAME_FIELD_SIZE> nameField{};
    std::copy(part.name.begin(), part.name.end(), nameField.begin());

    context.NotifyFileGroup(slot, part.name, length);
    context.SetState(STATE_SEND_FILE_NAME);
    if (!context.Write(link, nameField) || !context.Pause(1000ms)) {
        return false;
    }
    context.SetState(STATE_SEND_LENGTH);
    if (!context.WriteNumber(link, length) || !context.Pause(1000ms)) {
        return false;
    }
    record.bytesSinceTick.store(0);
    record.currentChainEntry.store(0, std::memory_order_relaxed);
    record.chainNames.store(nullptr);
    context.ResetProgressBar();
    context.SetState(STATE_SEND_IMAGE);
    if (!file->SeekTo(part.offset)) {
        context.SetState(STATE_FILE_OPEN_ERROR);
        context.ErrorBox(TEXT_CANNOT_OPEN_ROM, TITLE_FILE_ERROR);
        return false;
    }
    if (!link.IsOutputOpen()) {
        context.SetState(STATE_CONNECT_ERROR);
        context.ErrorBox(TEXT_CHECK_USB_CABLE, TITLE_CONNECT_ERROR);
        return false;
    }
    const std::optional<std::uint64_t> limit =
        part.offset == 0 ? std::optional<std::uint64_t>(BOOT_PART_SIZE) : std::nullopt;
    if (!SendFileData(context, link, *file, limit, checksum)) {
        return false;
    }
    return SendChecksumAndWaitForReply(context, link, checksum);
}

}  // namespace

void SendPackage(int slot, DownloadContext& context, DeviceLink& link) {
    std::uint32_t checksum = 0;
    for (const PackagePart& part : PARTS) {
        if (!SendPart(slot, part, context, link, checksum)) {
            return;
        }
    }
    context.SetState(STATE_ALL_DONE);
    context.Pause(1000ms);
}

}  // namespace kestrel

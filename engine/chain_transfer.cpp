// The region announcement of a chain list and the data of the images it names.
#include "chain_transfer.h"

#include <optional>

#include "constants.h"
#include "file_transfer.h"
#include "listed_image.h"
#include "messages.h"
#include "region_table.h"

namespace kestrel {

namespace {

// The list as the reader gives it, with its refusals told: the list's own ends the download. The
// names sent must be the ones checked, so a list rewritten since is not read as it is now.
std::optional<ChainList> ReadAndTell(DownloadContext& context, const ImageFile& listFile) {
    auto list = ReadChainList(listFile.Path(), context.Images());
    if (!list) {
        context.ApplicationBox(ChainListRefusalText(list.error()));
        context.FailFileOpen(TEXT_CANNOT_OPEN_ROM);
        return std::nullopt;
    }
    if (listFile.IsChanged()) {
        context.FailFileChanged(listFile);
        return std::nullopt;
    }
    for (const auto& refusal : list->headerRefusals) {
        if (refusal) {
            context.ApplicationBox(BinHeaderRefusalText(*refusal));
        }
    }
    return std::move(*list);
}

bool SendListedImage(const FileToSend& list, int entry, DownloadContext& context, DeviceLink& link,
                     const std::shared_ptr<ChainNames>& names, std::uint32_t& checksum) {
    context.StartFileData(entry, names);
    const FileToSend image{list.slot, FileKind::ListedImage,
                           FindListedImage(list.path, (*names)[entry]).path};
    auto announced = AnnounceFile(context, link, image);
    if (!announced) {
        return false;
    }
    context.SetState(STATE_SEND_CHAIN_IMAGE);
    return SendFileData(context, link, announced->file, announced->length, checksum);
}

}  // namespace

bool SendChainData(const FileToSend& list, DownloadContext& context, DeviceLink& link,
                   ImageFile& listFile, const std::shared_ptr<ChainNames>& names,
                   std::uint32_t& checksum) {
    auto read = ReadAndTell(context, listFile);
    if (!read || context.Stopped()) {
        return false;
    }
    *names = std::move(read->names);
    const RegionTable& table = read->table;
    context.SetState(STATE_SEND_REGION_INFO);
    checksum = RegionChecksum(table);
    if (!context.WriteText(link, REGION_SIGNATURE) || !context.WriteNumber(link, checksum) ||
        !context.WriteNumber(link, table.count) ||
        !context.Write(link, EncodeRegionEntries(table))) {
        return false;
    }
    listFile.Close();
    for (int entry = 0; entry < static_cast<int>(names->size()); ++entry) {
        if (!SendListedImage(list, entry, context, link, names, checksum)) {
            return false;
        }
    }
    return true;
}

}  // namespace kestrel

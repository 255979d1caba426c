// Opening, refusing and announcing a file to be sent.
#include "file_announcement.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "image_slot.h"
#include "messages.h"
#include "name_field.h"

namespace kestrel {

using namespace std::chrono_literals;

namespace {

void PublishLength(DownloadContext& context, int slot, std::uint32_t length) {
    context.GetOwner().SetSlotSize(slot, length);
    context.Record().currentFileLength.store(length, std::memory_order_relaxed);
}

// A file group's length is learnt before it is opened to be sent, so that a file that cannot be
// opened is told twice: its length cannot be had, and it cannot be sent. A package is opened for
// each part straight away.
// A file that is no regular file is told with the reason, below the box's own text.
void FailUnopenedFile(DownloadContext& context, const FileToSend& file,
                      const FileOpenFailure& failure) {
    const auto told = [&](std::string_view text) {
        return failure.cause == FileOpenFailure::Cause::NotRegularFile
                   ? FileBoxText(text, file.path, FileOpenFailureText(failure))
                   : std::string(text);
    };
    if (file.kind != FileKind::Package) {
        context.ErrorBox(told(TEXT_CANNOT_OPEN_FILE), TITLE_FILE_ERROR);
        if (context.Stopped()) {
            return;
        }
        PublishLength(context, file.slot, 0);
    }
    context.FailFileOpen(told(TEXT_CANNOT_OPEN_ROM));
}

bool SendNameAndLength(DownloadContext& context, DeviceLink& link, int slot, std::string_view name,
                       std::uint32_t length) {
    const NameField nameField = MakeNameField(name);
    context.NotifyFileGroup(slot, name, length);
    context.SetState(STATE_SEND_FILE_NAME);
    if (!context.Write(link, nameField) || !context.Pause(1000ms)) {
        return false;
    }
    context.SetState(STATE_SEND_LENGTH);
    return context.WriteNumber(link, length) && context.Pause(1000ms);
}

}  // namespace

std::optional<AnnouncedFile> AnnounceFile(DownloadContext& context, DeviceLink& link,
                                          const FileToSend& file) {
    auto checked = CheckFile(file.path, file.kind, context.Images());
    if (!checked) {
        FailUnopenedFile(context, file, checked.error());
        return std::nullopt;
    }
    FileCheck& check = *checked;
    if (context.Stopped()) {
        return std::nullopt;
    }
    if (check.file.IsChanged()) {
        context.FailFileChanged(check.file);
        return std::nullopt;
    }
    if (check.refusal) {
        context.FailFileOpen(*check.refusal);
        return std::nullopt;
    }
    if (file.part.offset != 0 && !check.file.SeekTo(file.part.offset)) {
        context.FailFileOpen(TEXT_CANNOT_OPEN_ROM);
        return std::nullopt;
    }
    const bool package = file.kind == FileKind::Package;
    const std::uint32_t length = package ? PackagePartLength(file.part, check.file.Size())
                                         : static_cast<std::uint32_t>(check.file.Size());
    PublishLength(context, file.slot, length);
    if (file.kind == FileKind::ChainList) {
        if (const auto checked = CheckChainListBeforeAnnouncement(file.path, context.Images());
            !checked) {
            context.ApplicationBox(checked.error());
            context.FailFileOpen(TEXT_CANNOT_OPEN_ROM);
            return std::nullopt;
        }
    }
    if (file.kind == FileKind::ListedImage) {
        return AnnouncedFile{std::move(check.file), length};
    }
    const std::string_view name = package ? file.part.name : NameOnDevice(GetBaseName(file.path));
    if (!SendNameAndLength(context, link, file.slot, name, length)) {
        return std::nullopt;
    }
    return AnnouncedFile{std::move(check.file), length};
}

}  // namespace kestrel

// A file is the same when its device, inode, size and modification time all are: a copy put in its
// place, or a write that keeps its length, would otherwise go unnoticed.
#include "slot_change.h"

#include <vector>

#include "engine/messages.h"

namespace kestrel {

namespace {

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? std::string() : std::string(TEXT_CHANGES_SEPARATOR)) + part;
    }
    return text;
}

}  // namespace

std::optional<std::string> SlotChange(const RememberedSlot& slot) {
    if (slot.path.empty()) {
        return std::nullopt;
    }
    const auto now = FileFactsAt(slot.path);
    std::vector<std::string> changes;
    if (!now) {
        changes.push_back(Filled(TEXT_CHANGE_GONE, {FileOpenFailureText(now.error())}));
    } else if (!slot.facts) {
        changes.emplace_back(TEXT_CHANGE_NOT_THERE_THEN);
    } else {
        const FileFacts& then = *slot.facts;
        if (now->device != then.device || now->inode != then.inode) {
            changes.emplace_back(TEXT_CHANGE_ANOTHER_FILE);
        }
        if (now->size != then.size) {
            changes.push_back(
                Filled(TEXT_CHANGE_SIZE, {std::to_string(now->size), std::to_string(then.size)}));
        }
        if (now->modifiedNs != then.modifiedNs) {
            changes.emplace_back(TEXT_CHANGE_MODIFIED);
        }
    }
    if (changes.empty()) {
        return std::nullopt;
    }
    return Joined(changes);
}

}  // namespace kestrel

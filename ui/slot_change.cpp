// A file is the same when its device, inode, size and modification time all are: a copy put in its
// place, or a write that keeps its length, would otherwise go unnoticed.
#include "slot_change.h"

#include <vector>

namespace kestrel {

namespace {

std::string Joined(const std::vector<std::string>& parts) {
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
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
        changes.push_back("the file is gone (" + FileOpenFailureText(now.error()) + ")");
    } else if (!slot.facts) {
        changes.push_back("the file was not there then");
    } else {
        const FileFacts& then = *slot.facts;
        if (now->device != then.device || now->inode != then.inode) {
            changes.push_back("another file is in its place");
        }
        if (now->size != then.size) {
            changes.push_back("its size is " + std::to_string(now->size) + " bytes, was " +
                              std::to_string(then.size));
        }
        if (now->modifiedNs != then.modifiedNs) {
            changes.push_back("it was modified");
        }
    }
    if (changes.empty()) {
        return std::nullopt;
    }
    return Joined(changes);
}

}  // namespace kestrel

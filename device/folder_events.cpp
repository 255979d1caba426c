// inotify watches are per folder and not recursive, hence one for each level the listing reads.
#include "device/folder_events.h"

#include <sys/inotify.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/constants.h"

namespace kestrel {

namespace {

constexpr std::uint32_t ENTRIES_CHANGE = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

}  // namespace

Expected<FolderEvents, std::string> FolderEvents::Open(const std::string& deviceRoot) {
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.IsOpen()) {
        return "the device root cannot be watched: " + std::string(std::strerror(errno));
    }
    if (::inotify_add_watch(fd.Get(), deviceRoot.c_str(), ENTRIES_CHANGE | IN_ONLYDIR) < 0) {
        return "the device root " + deviceRoot + " cannot be watched: " + std::strerror(errno);
    }
    return FolderEvents(std::move(fd), deviceRoot);
}

FolderEvents::FolderEvents(UniqueFd fd, std::string deviceRoot)
    : m_fd(std::move(fd)),
      m_classFolder(
          (std::filesystem::path(deviceRoot) / std::string(DEVICE_INTERFACE_CLASS)).string()) {
    WatchFolders();
}

std::vector<std::string> FolderEvents::Take() {
    std::vector<std::string> gone;
    alignas(inotify_event) std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t length = ::read(m_fd.Get(), buffer.data(), buffer.size());
        if (length <= 0) {
            break;
        }
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->wd != m_classWatch) {
                continue;
            }
            if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0 && event->len > 0) {
                gone.push_back(m_classFolder + "/" + event->name);
            }
            if ((event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                m_classWatch = -1;
            }
        }
    }
    WatchFolders();
    return gone;
}

void FolderEvents::WatchFolders() {
    if (m_classWatch < 0) {
        m_classWatch =
            ::inotify_add_watch(m_fd.Get(), m_classFolder.c_str(),
                                ENTRIES_CHANGE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
    }
    if (m_classWatch < 0) {
        return;
    }
    // Watching a folder watched already only gives its watch again.
    std::error_code error;
    for (std::filesystem::directory_iterator entries(m_classFolder, error), end;
         !error && entries != end; entries.increment(error)) {
        ::inotify_add_watch(m_fd.Get(), entries->path().c_str(), ENTRIES_CHANGE | IN_ONLYDIR);
    }
}

}  // namespace kestrel

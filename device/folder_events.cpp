// inotify watches are per folder and not recursive, hence one for each level the listing reads; a
// watch follows its folder's inode, so a folder moved away is let go and its path watched anew.
#include "device/folder_events.h"

#include <sys/inotify.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>

#include "engine/constants.h"

namespace kestrel {

namespace {

constexpr std::uint32_t ENTRIES_CHANGE = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t SELF_GONE = IN_DELETE_SELF | IN_MOVE_SELF;
// A folder on the way to a missing root: a folder made or moved in may be the next on the way.
constexpr std::uint32_t ENTRIES_COME = IN_CREATE | IN_MOVED_TO | SELF_GONE | IN_ONLYDIR;

// The folders above folder, nearest first, "/" last.
std::vector<std::filesystem::path> AncestorsOf(const std::string& folder) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(folder, error).lexically_normal();
    if (path.filename().empty()) {
        // A trailing "/".
        path = path.parent_path();
    }
    std::vector<std::filesystem::path> ancestors;
    while (path.has_relative_path()) {
        path = path.parent_path();
        ancestors.push_back(path);
    }
    return ancestors;
}

}  // namespace

Expected<FolderEvents, std::string> FolderEvents::Open(const std::string& deviceRoot) {
    UniqueFd fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!fd.IsOpen()) {
        return "the device root cannot be watched: " + std::string(std::strerror(errno));
    }
    const int rootWatch =
        ::inotify_add_watch(fd.Get(), deviceRoot.c_str(), ENTRIES_CHANGE | SELF_GONE | IN_ONLYDIR);
    if (rootWatch < 0) {
        return "the device root " + deviceRoot + " cannot be watched: " + std::strerror(errno);
    }
    return FolderEvents(std::move(fd), deviceRoot, rootWatch);
}

FolderEvents::FolderEvents(UniqueFd fd, std::string deviceRoot, int rootWatch)
    : m_fd(std::move(fd)),
      m_deviceRoot(std::move(deviceRoot)),
      m_classFolder(
          (std::filesystem::path(m_deviceRoot) / std::string(DEVICE_INTERFACE_CLASS)).string()),
      m_ancestors(AncestorsOf(m_deviceRoot)),
      m_rootWatch(rootWatch) {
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
            const bool selfGone = (event->mask & (IN_IGNORED | SELF_GONE)) != 0;
            if (event->wd == m_classWatch) {
                if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0 && event->len > 0) {
                    gone.push_back(m_classFolder + "/" + event->name);
                }
                if (selfGone) {
                    Unwatch(m_classWatch);
                }
            } else if (event->wd == m_rootWatch && selfGone) {
                // A class folder moved away with its root would keep its watch.
                Unwatch(m_rootWatch);
                Unwatch(m_classWatch);
            } else if (event->wd == m_ancestorWatch && selfGone) {
                Unwatch(m_ancestorWatch);
            }
        }
    }
    WatchFolders();
    return gone;
}

void FolderEvents::Unwatch(int& watch) {
    if (watch >= 0) {
        // A removed folder's watch is gone already; a moved one's would follow it.
        ::inotify_rm_watch(m_fd.Get(), watch);
    }
    watch = -1;
}

std::optional<std::size_t> FolderEvents::WatchNearestAncestor() {
    for (std::size_t index = 0; index < m_ancestors.size(); ++index) {
        const int watch = ::inotify_add_watch(m_fd.Get(), m_ancestors[index].c_str(), ENTRIES_COME);
        if (watch < 0) {
            continue;
        }
        if (m_ancestorWatch != watch) {
            Unwatch(m_ancestorWatch);
        }
        m_ancestorWatch = watch;
        return index;
    }
    return std::nullopt;
}

void FolderEvents::WatchFolders() {
    for (std::size_t round = 0; m_rootWatch < 0 && round <= m_ancestors.size(); ++round) {
        m_rootWatch = ::inotify_add_watch(m_fd.Get(), m_deviceRoot.c_str(),
                                          ENTRIES_CHANGE | SELF_GONE | IN_ONLYDIR);
        if (m_rootWatch >= 0) {
            break;
        }
        // The next folder on the way may have come before its ancestor was watched: then
        // another round.
        const std::optional<std::size_t> watched = WatchNearestAncestor();
        std::error_code error;
        if (!watched ||
            !std::filesystem::is_directory(
                *watched == 0 ? std::filesystem::path(m_deviceRoot) : m_ancestors[*watched - 1],
                error)) {
            return;
        }
    }
    if (m_rootWatch < 0) {
        return;
    }
    if (m_ancestorWatch >= 0) {
        Unwatch(m_ancestorWatch);
    }
    if (m_classWatch < 0) {
        m_classWatch = ::inotify_add_watch(m_fd.Get(), m_classFolder.c_str(),
                                           ENTRIES_CHANGE | SELF_GONE | IN_ONLYDIR);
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

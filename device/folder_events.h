// File-form arrivals and departures: inotify on the device root, its class folder and each device
// folder in it, so that a folder made first and given its pipes later is seen too; and, while the
// device root is missing, on its nearest folder that is there, so that its return is seen.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/expected.h"
#include "posix/unique_fd.h"

namespace kestrel {

class FolderEvents {
public:
    // Watches deviceRoot (which need not hold the class folder yet); why not when inotify cannot
    // be had or the root cannot be watched.
    static Expected<FolderEvents, std::string> Open(const std::string& deviceRoot);

    // Readable when an event waits; never blocks to read.
    int Fd() const { return m_fd.Get(); }
    // Reads every waiting event; the device folders (as the file form lists them) that were
    // removed or moved away. A device root that went is watched for, and again once it is back.
    std::vector<std::string> Take();
    // The device root has gone (removed or moved away) and is not back yet.
    bool RootMissing() const { return m_rootWatch < 0; }

private:
    FolderEvents(UniqueFd fd, std::string deviceRoot, int rootWatch);
    // Watches the root, the class folder and each folder in it, those that came since included;
    // while the root is missing, its nearest ancestor that is there.
    void WatchFolders();
    // Watches the nearest ancestor of the root that is there, for the next folder on the way to
    // come: its index in m_ancestors, or nullopt when none is there.
    std::optional<std::size_t> WatchNearestAncestor();
    // Lets a watch go (one of -1 is none); -1 after.
    void Unwatch(int& watch);

    UniqueFd m_fd;
    std::string m_deviceRoot;
    std::string m_classFolder;
    // The root's ancestors, nearest first (absolute, so that a relative root has them too).
    std::vector<std::filesystem::path> m_ancestors;
    int m_rootWatch = -1;
    int m_classWatch = -1;
    int m_ancestorWatch = -1;
};

}  // namespace kestrel

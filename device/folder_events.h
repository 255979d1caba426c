// File-form arrivals and departures: inotify on the device root, its class folder and each device
// folder in it, so that a folder made first and given its pipes later is seen too.
#pragma once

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
    // removed or moved away.
    std::vector<std::string> Take();

private:
    FolderEvents(UniqueFd fd, std::string deviceRoot);
    // Watches the class folder and each folder in it, those that came since included.
    void WatchFolders();

    UniqueFd m_fd;
    std::string m_classFolder;
    int m_classWatch = -1;
};

}  // namespace kestrel

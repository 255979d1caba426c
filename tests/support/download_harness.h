// One device's download with every fake in place, all logging into one event log: the test fills
// the slots and the read script, runs the download and reads the log.
#pragma once

#include <cstddef>
#include <stop_token>
#include <string>

#include "engine/device_record.h"
#include "engine/download_services.h"
#include "engine/image_source.h"
#include "tests/support/event_log.h"
#include "tests/support/fake_link_backend.h"
#include "tests/support/recording_observer.h"
#include "tests/support/recording_owner.h"
#include "tests/support/virtual_pacer.h"

namespace kestrel::testing {

// Device 2 by default, so that a row, timer or path taken from the wrong device shows.
inline constexpr int HARNESS_DEVICE = 2;

// When it goes out of scope, which every test using it passes through, it checks what every
// download must leave behind: no pipe open and no name table held by the record.
class DownloadHarness {
public:
    explicit DownloadHarness(int device = HARNESS_DEVICE);
    ~DownloadHarness();
    DownloadHarness(const DownloadHarness&) = delete;
    DownloadHarness& operator=(const DownloadHarness&) = delete;

    // The path the fake link's pipes are opened under.
    std::string DevicePath() const { return record.devicePath; }
    std::string OutputPipe() const;
    std::string InputPipe() const;
    int Row() const { return record.progressBar; }

    DownloadServices Services();
    // Runs RunDeviceDownload on the calling thread, to its end.
    void Run();
    // Stops the download during the pause, read or box with this number (1 for the first).
    void StopAtPause(std::size_t number);
    void StopDuringBox(std::size_t number);
    ReadStep StopDuringRead();

    EventLog log;
    std::stop_source stop;
    FakeLinkBackend links{log, stop};
    VirtualPacer pacer{log};
    RecordingOwner owner{log};
    RecordingObserver observer{log};
    DeviceRecord record;
    // Where the download reads its files; the file system unless a test holds them.
    const ImageSource* images = &FileSystemImages();
};

}  // namespace kestrel::testing

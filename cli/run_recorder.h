// Follows every download step into the run log, and off a terminal prints each state change.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "cli/console.h"
#include "engine/download_observer.h"
#include "engine/owner.h"
#include "report/run_log.h"

namespace kestrel::cli {

// Called on the download threads; the record's row is its progressBar.
class RunRecorder final : public DownloadObserver {
public:
    RunRecorder(report::RunLog& runLog, Console& console, const Owner& owner)
        : m_runLog(runLog), m_console(console), m_owner(owner) {}

    void OnState(const DeviceRecord& record, std::int32_t state) override;
    void OnFileGroup(const DeviceRecord& record, int slot, std::string_view name,
                     std::uint32_t length) override;
    void OnChecksum(const DeviceRecord& record, std::uint32_t checksum) override;
    // A warning line, on a terminal too.
    void OnStaleBytes(const DeviceRecord& record, std::span<const std::uint8_t> firstBytes,
                      std::size_t count) override;

private:
    // The name of the group the row's device is being sent; empty before its first.
    std::string_view GroupName(int row) const;

    report::RunLog& m_runLog;
    Console& m_console;
    const Owner& m_owner;
    // Each written and read by its row's download thread alone.
    std::array<std::string, MAX_DEVICES> m_groupNames;
};

}  // namespace kestrel::cli

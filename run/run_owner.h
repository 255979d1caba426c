// What a run keeps of every box, start and file start of its downloads and of its discovery, in
// its run log; the front end's own owner then shows them.
#pragma once

#include <string>
#include <utility>

#include "engine/owner.h"
#include "report/counting_link_backend.h"
#include "report/run_log.h"

namespace kestrel::run {

// Callable from any thread, as the owner it stands in front of is; the slots are that owner's.
// Discovery is given it as its owner; the downloads' records are given the front end's owner,
// and the run, as their observer, logs the same calls.
class RunOwner final : public Owner {
public:
    RunOwner(Owner& shown, report::RunLog& log, const report::ByteCounts& bytesWritten)
        : m_shown(shown), m_log(log), m_bytesWritten(bytesWritten) {}

    Owner& Shown() { return m_shown; }

    // The box is kept among the row's errors as "title: text" (the run's own without a row).
    void LogErrorBox(int row, std::string_view text, std::string_view title);
    // Kept as its text: its title is the program's name, which every record names already.
    void LogApplicationBox(int row, std::string_view text);
    // The row's download has begun.
    void LogStarted(int row);
    // A file part begins: the row's byte count for it starts again from the bytes written so far.
    void LogFilePartStart(int row);

    std::string_view SlotPath(int slot) const override { return m_shown.SlotPath(slot); }
    std::uint32_t SlotSize(int slot) const override { return m_shown.SlotSize(slot); }
    void SetSlotSize(int slot, std::uint32_t size) override { m_shown.SetSlotSize(slot, size); }
    void SetSlotPath(int slot, std::string path) override {
        m_shown.SetSlotPath(slot, std::move(path));
    }
    const ImageSlots& Slots() const override { return m_shown.Slots(); }

    // Each logged as above, then shown by the front end's owner.
    void ErrorBox(int row, std::string_view text, std::string_view title) override;
    void ApplicationBox(int row, std::string_view text) override;
    void StartMonitorTimer(std::uint32_t timerId) override;
    void ResetProgressBar(int row) override;

private:
    Owner& m_shown;
    report::RunLog& m_log;
    const report::ByteCounts& m_bytesWritten;
};

}  // namespace kestrel::run

// Off a terminal, a line for every state change of a download; on any output, its warnings.
#pragma once

#include <string_view>

#include "cli/console.h"
#include "engine/owner.h"
#include "report/run_log.h"
#include "run/download_run.h"

namespace kestrel::cli {

// Called on the download threads; the record's row is its progressBar.
class StateLines final : public run::RunView {
public:
    StateLines(Console& console, const report::RunLog& log, const Owner& owner)
        : m_console(console), m_log(log), m_owner(owner) {}

    void OnState(const DeviceRecord& record, std::int32_t state) override;
    void OnWarning(int row, std::string_view line) override;

private:
    Console& m_console;
    const report::RunLog& m_log;
    const Owner& m_owner;
};

}  // namespace kestrel::cli

// Each way a run ends and the exit status a script is given for it.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <iterator>
#include <set>

#include "report/exit_status.h"
#include "tests/support/quit_signals.h"

namespace kestrel::testing {
namespace {

TEST(ExitStatusOfOutcome, EachWayARunEndsHasItsStatus) {
    using report::RunOutcome;
    const struct {
        RunOutcome outcome;
        int stopSignal;
        int status;
    } cases[] = {
        {RunOutcome::Done, 0, 0},
        {RunOutcome::DeviceFailed, 0, 1},
        {RunOutcome::InternalError, 0, 1},
        {RunOutcome::UsageError, 0, 2},
        {RunOutcome::ImageRefused, 0, 2},
        {RunOutcome::NoDevice, 0, 3},
        {RunOutcome::ReportFailed, 0, 4},
        {RunOutcome::DevicesMissing, 0, 5},
        // 128 + the signal, as a shell reports it; the window's operator stops as Ctrl-C does.
        {RunOutcome::Interrupted, SIGINT, 130},
        {RunOutcome::Interrupted, SIGTERM, 143},
        {RunOutcome::Interrupted, SIGHUP, 129},
        {RunOutcome::Interrupted, 0, 130},
    };
    std::set<RunOutcome> covered;
    for (const auto& c : cases) {
        EXPECT_EQ(report::ExitStatus(c.outcome, c.stopSignal), c.status)
            << static_cast<int>(c.outcome) << " " << c.stopSignal;
        covered.insert(c.outcome);
    }
    // Every outcome has its rows (Interrupted is the last declared), every quit signal its own.
    EXPECT_EQ(covered.size(), static_cast<std::size_t>(RunOutcome::Interrupted) + 1);
    for (const int signal : QuitSignals()) {
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [signal](const auto& c) {
            return c.stopSignal == signal;
        })) << signal;
    }
}

}  // namespace
}  // namespace kestrel::testing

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
        {RunOutcome::DONE, 0, 0},
        {RunOutcome::DEVICE_FAILED, 0, 1},
        {RunOutcome::INTERNAL_ERROR, 0, 1},
        {RunOutcome::USAGE_ERROR, 0, 2},
        {RunOutcome::IMAGE_REFUSED, 0, 2},
        {RunOutcome::NO_DEVICE, 0, 3},
        {RunOutcome::REPORT_FAILED, 0, 4},
        {RunOutcome::DEVICES_MISSING, 0, 5},
        // 128 + the signal, as a shell reports it; the window's operator stops as Ctrl-C does.
        {RunOutcome::INTERRUPTED, SIGINT, 130},
        {RunOutcome::INTERRUPTED, SIGTERM, 143},
        {RunOutcome::INTERRUPTED, SIGHUP, 129},
        {RunOutcome::INTERRUPTED, 0, 130},
    };
    std::set<RunOutcome> covered;
    for (const auto& c : cases) {
        EXPECT_EQ(report::ExitStatus(c.outcome, c.stopSignal), c.status)
            << static_cast<int>(c.outcome) << " " << c.stopSignal;
        covered.insert(c.outcome);
    }
    // Every outcome has its rows (INTERRUPTED is the last declared), every quit signal its own.
    EXPECT_EQ(covered.size(), static_cast<std::size_t>(RunOutcome::INTERRUPTED) + 1);
    for (const int signal : QuitSignals()) {
        EXPECT_TRUE(std::any_of(std::begin(cases), std::end(cases), [signal](const auto& c) {
            return c.stopSignal == signal;
        })) << signal;
    }
}

}  // namespace
}  // namespace kestrel::testing

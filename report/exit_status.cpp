// The one choice of an exit status: kestrel-cli's, and the window's when a signal ends it.
#include "report/exit_status.h"

#include <signal.h>

namespace kestrel::report {

namespace {

// A shell's status for a command ended by a signal.
constexpr int SIGNALLED_STATUS_BASE = 128;

}  // namespace

int ExitStatus(RunOutcome outcome, int stopSignal) {
    switch (outcome) {
        case RunOutcome::DONE:
            return 0;
        case RunOutcome::DEVICE_FAILED:
        case RunOutcome::INTERNAL_ERROR:
            return 1;
        case RunOutcome::USAGE_ERROR:
        case RunOutcome::IMAGE_REFUSED:
            return 2;
        case RunOutcome::NO_DEVICE:
            return 3;
        case RunOutcome::REPORT_FAILED:
            return 4;
        case RunOutcome::DEVICES_MISSING:
            return 5;
        case RunOutcome::INTERRUPTED:
            return SIGNALLED_STATUS_BASE + (stopSignal > 0 ? stopSignal : SIGINT);
    }
    return 1;
}

RunOutcome OutcomeWithReport(RunOutcome outcome, bool reportWritten) {
    return outcome == RunOutcome::DONE && !reportWritten ? RunOutcome::REPORT_FAILED : outcome;
}

}  // namespace kestrel::report

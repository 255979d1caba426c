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
        case RunOutcome::Done:
            return 0;
        case RunOutcome::DeviceFailed:
        case RunOutcome::InternalError:
            return 1;
        case RunOutcome::UsageError:
        case RunOutcome::ImageRefused:
            return 2;
        case RunOutcome::NoDevice:
            return 3;
        case RunOutcome::ReportFailed:
            return 4;
        case RunOutcome::DevicesMissing:
            return 5;
        case RunOutcome::Interrupted:
            return SIGNALLED_STATUS_BASE + (stopSignal > 0 ? stopSignal : SIGINT);
    }
    return 1;
}

int ExitStatus(DevsimOutcome outcome) {
    switch (outcome) {
        case DevsimOutcome::Done:
            return ExitStatus(RunOutcome::Done, 0);
        case DevsimOutcome::NotServed:
            return ExitStatus(RunOutcome::InternalError, 0);
        case DevsimOutcome::UsageError:
            return ExitStatus(RunOutcome::UsageError, 0);
    }
    return ExitStatus(RunOutcome::InternalError, 0);
}

RunOutcome OutcomeWithReport(RunOutcome outcome, bool reportWritten) {
    return outcome == RunOutcome::Done && !reportWritten ? RunOutcome::ReportFailed : outcome;
}

}  // namespace kestrel::report

// The image check's rules are the download's own; this only says what it found.
#include "cli/image_intake.h"

namespace kestrel::cli {

std::optional<report::RunOutcome> TakeImages(const std::vector<std::string>& files,
                                             SignalWatch& signals, Owner& owner,
                                             report::ImageCheck& check,
                                             const std::function<void(std::string_view)>& say) {
    check = report::CheckImages(files, [&signals] { return signals.Received(); });
    for (const std::string& warning : check.warnings) {
        say("warning: " + warning);
    }
    if (check.interrupted) {
        return report::RunOutcome::INTERRUPTED;
    }
    if (check.refusal) {
        say(*check.refusal);
        return report::RunOutcome::IMAGE_REFUSED;
    }
    for (std::size_t slot = 0; slot < files.size(); ++slot) {
        owner.SetSlotPath(static_cast<int>(slot), files[slot]);
    }
    return std::nullopt;
}

}  // namespace kestrel::cli

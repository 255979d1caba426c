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
        return report::RunOutcome::Interrupted;
    }
    if (check.refusal) {
        // A line for each refused file, each said as a line of its own.
        std::string_view lines = *check.refusal;
        for (auto end = lines.find('\n'); end != lines.npos; end = lines.find('\n')) {
            say(lines.substr(0, end));
            lines.remove_prefix(end + 1);
        }
        say(lines);
        return report::RunOutcome::ImageRefused;
    }
    for (std::size_t slot = 0; slot < files.size(); ++slot) {
        owner.SetSlotPath(static_cast<int>(slot), files[slot]);
    }
    return std::nullopt;
}

}  // namespace kestrel::cli

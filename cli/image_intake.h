// The image files of a command, checked and hashed before any device is touched.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/signal_watch.h"
#include "engine/owner.h"
#include "report/exit_status.h"
#include "report/image_check.h"

namespace kestrel::cli {

// Checks and holds files into check, says its warnings, and fills owner's slots with them; the
// outcome that ends the command when they cannot be used (the refusal said) or a signal cut the
// check short, nullopt when they can be sent.
std::optional<report::RunOutcome> TakeImages(const std::vector<std::string>& files,
                                             SignalWatch& signals, Owner& owner,
                                             report::ImageCheck& check,
                                             const std::function<void(std::string_view)>& say);

}  // namespace kestrel::cli

// The settings the window keeps from one start to the next, and their JSON form.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "device/port_list.h"
#include "engine/constants.h"
#include "engine/expected.h"
#include "engine/image_file.h"
#include "publish/publish_options.h"

namespace kestrel {

struct RememberedSlot {
    // Empty: the slot held no file.
    std::string path;
    // The file's facts when the slot was last used; none when it could not be looked at then.
    std::optional<FileFacts> facts;
};

struct BenchSettings {
    std::array<RememberedSlot, MAX_SLOTS> imageSlots;
    // The port list the rows were bound to; none: every device, in discovery order.
    std::optional<PortList> ports;
    // The publishing options as given (never the password, only its file's path); none: the
    // window does not publish.
    std::optional<publish::PublishOptionTexts> publish;
    // --station as given; none: the host's name.
    std::optional<std::string> station;
};

// The settings a text holds, or why it holds none (not JSON, or not in the form BenchSettingsText
// writes). Pure.
Expected<BenchSettings, std::string> ParseBenchSettings(std::string_view text);
// The settings as one JSON object, ParseBenchSettings's input.
std::string BenchSettingsText(const BenchSettings& settings);

}  // namespace kestrel

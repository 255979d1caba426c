// The line's publisher as kestrel-cli starts it for a run: the password read from its file, the
// outbox opened, and the publisher's news said as warning lines.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/expected.h"
#include "publish/publish_options.h"
#include "publish/publisher.h"

namespace kestrel::cli {

// True when a watch's --json FILE is its outbox: a regular file (or none yet), not standard
// output. Records to "-", a FIFO or a device wait in the station's outbox instead.
bool IsOutboxFile(const std::string& jsonPath);

// Started on outboxFile when given, else on the station's outbox. warn is given each line to say
// as a warning: the password file's, and the publisher's news (on its own thread; it must not
// wait). Why not, naming the file, when the password, the outbox or its mark cannot be had.
Expected<std::unique_ptr<publish::Publisher>, std::string> StartPublisher(
    const publish::PublishSettings& settings, const std::string& station,
    const std::optional<std::string>& outboxFile, std::function<void(std::string_view)> warn);

// The closing summary's part: how many records wait in the publisher's outbox once it has had
// the settings' linger.
std::string LingerAndCount(publish::Publisher& publisher, const publish::PublishSettings& settings);

}  // namespace kestrel::cli

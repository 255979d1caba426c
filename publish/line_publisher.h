// The line's publisher as a front end starts it: the password read from its file, the outbox
// opened, and the publisher's news handed on as lines.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/expected.h"
#include "publish/publish_options.h"
#include "publish/publisher.h"

namespace kestrel::publish {

// Started for program ("kestrel-cli" or "kestrel") on outboxFile when given, else on the
// station's outbox. warn is given each line to say as a warning: the password file's, and the
// publisher's news (on its own thread; it must not wait). Why not, naming the file, when the
// password, the outbox or its mark cannot be had.
Expected<std::unique_ptr<Publisher>, std::string> StartLinePublisher(
    const PublishSettings& settings, const std::string& station, std::string_view program,
    const std::optional<std::string>& outboxFile, std::function<void(std::string_view)> warn);

}  // namespace kestrel::publish

// The password is read here and handed to the publisher alone: it is never said, logged or kept
// in the options.
#include "publish/line_publisher.h"

#include "broker/password_file.h"

namespace kestrel::publish {

Expected<std::unique_ptr<Publisher>, std::string> StartLinePublisher(
    const PublishSettings& settings, const std::string& station, std::string_view program,
    const std::optional<std::string>& outboxFile, std::function<void(std::string_view)> warn) {
    std::optional<std::string> password;
    if (settings.passwordFile) {
        auto read = kestrel::ReadPasswordFile(*settings.passwordFile);
        if (!read) {
            return read.error();
        }
        if (read->warning) {
            warn(*read->warning);
        }
        password = std::move(read->password);
    }
    auto outbox = outboxFile ? Outbox::Open(*outboxFile) : Outbox::OpenForStation(station);
    if (!outbox) {
        return outbox.error();
    }
    return Publisher::Start(
        PublisherSetup{settings, station, std::string(program), std::move(password)},
        std::move(*outbox),
        [warn = std::move(warn)](const PublisherNews& news) { warn(NewsLine(news)); });
}

}  // namespace kestrel::publish

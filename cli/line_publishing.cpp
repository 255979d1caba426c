// The password is read here and handed to the publisher alone: it is never said, logged or kept
// in the options.
#include "cli/line_publishing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "broker/password_file.h"
#include "cli/cli_options.h"
#include "publish/publish_texts.h"

namespace kestrel::cli {

bool IsOutboxFile(const std::string& jsonPath) {
    if (jsonPath == "-") {
        return false;
    }
    struct stat facts {};
    if (::stat(jsonPath.c_str(), &facts) != 0) {
        return errno == ENOENT;
    }
    struct stat output {};
    const bool isStandardOutput = ::fstat(STDOUT_FILENO, &output) == 0 &&
                                  output.st_dev == facts.st_dev && output.st_ino == facts.st_ino;
    return S_ISREG(facts.st_mode) && !isStandardOutput;
}

Expected<std::unique_ptr<publish::Publisher>, std::string> StartPublisher(
    const publish::PublishSettings& settings, const std::string& station,
    const std::optional<std::string>& outboxFile, std::function<void(std::string_view)> warn) {
    std::optional<std::string> password;
    if (settings.passwordFile) {
        auto read = ReadPasswordFile(*settings.passwordFile);
        if (!read) {
            return read.error();
        }
        if (read->warning) {
            warn(*read->warning);
        }
        password = std::move(read->password);
    }
    auto outbox =
        outboxFile ? publish::Outbox::Open(*outboxFile) : publish::Outbox::OpenForStation(station);
    if (!outbox) {
        return outbox.error();
    }
    return publish::Publisher::Start(
        publish::PublisherSetup{settings, station, std::string(PROGRAM_NAME), std::move(password)},
        std::move(*outbox), [warn = std::move(warn)](const publish::PublisherNews& news) {
            warn(publish::NewsLine(news));
        });
}

std::string LingerAndCount(publish::Publisher& publisher,
                           const publish::PublishSettings& settings) {
    const std::size_t waiting = publisher.Linger(settings.lingerSeconds);
    return Filled(publish::TEXT_RECORDS_WAITING, {std::to_string(waiting), publisher.OutboxPath()});
}

}  // namespace kestrel::cli

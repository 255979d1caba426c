// kestrel-cli's publisher: the shared start under its own name, and its closing summary's part.
#include "cli/line_publishing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "cli/cli_options.h"
#include "engine/messages.h"
#include "publish/line_publisher.h"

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
    return publish::StartLinePublisher(settings, station, PROGRAM_NAME, outboxFile,
                                       std::move(warn));
}

std::string LingerAndCount(publish::Publisher& publisher,
                           const publish::PublishSettings& settings) {
    const std::size_t waiting = publisher.Linger(settings.lingerSeconds);
    return Filled(TEXT_RECORDS_WAITING, {std::to_string(waiting), publisher.OutboxPath()});
}

}  // namespace kestrel::cli

// The file is the user's alone (folder 0700, file 0600), and never half written: a new file beside
// it takes its place by rename, so that a crash leaves the old settings or the new ones.
#include "bench_memory.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <tuple>

#include "engine/messages.h"
#include "posix/replace_file.h"
#include "report/private_file.h"
#include "report/xdg_folder.h"

namespace kestrel {

namespace {

// Far above five paths and a port list: a file this long is not ours.
constexpr std::size_t MAX_FILE_BYTES = 1 << 20;

std::string ReadReason(const std::string& path, const std::string& why) {
    return Filled(TEXT_BENCH_UNREADABLE, {path, why});
}

std::string WriteReason(const std::string& why) {
    return Filled(TEXT_BENCH_NOT_REMEMBERED, {why});
}

std::string SystemReason(const BenchText& what, const std::string& path) {
    return Filled(what, {path, std::strerror(errno)});
}

auto PublishTextsTied(const std::optional<publish::PublishOptionTexts>& texts) {
    static const publish::PublishOptionTexts none;
    const publish::PublishOptionTexts& given = texts ? *texts : none;
    return std::tuple(texts.has_value(), given.url, given.user, given.passwordFile, given.caFile,
                      given.topicRoot, given.linger);
}

// The slots' files, the ports and the line's options, as the operator set them: the files' facts
// are not theirs.
bool SameBench(const BenchSettings& one, const BenchSettings& other) {
    for (std::size_t slot = 0; slot < one.imageSlots.size(); ++slot) {
        if (one.imageSlots[slot].path != other.imageSlots[slot].path) {
            return false;
        }
    }
    return one.ports.has_value() == other.ports.has_value() &&
           (!one.ports || one.ports->Text() == other.ports->Text()) &&
           PublishTextsTied(one.publish) == PublishTextsTied(other.publish) &&
           one.station == other.station;
}

// The whole file, or the errno of why not.
Expected<std::string, int> ReadAll(int fd) {
    std::string text;
    char buffer[4096];
    while (true) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return errno;
        }
        if (count == 0) {
            return text;
        }
        text.append(buffer, static_cast<std::size_t>(count));
        if (text.size() > MAX_FILE_BYTES) {
            return EFBIG;
        }
    }
}

}  // namespace

std::string BenchMemoryPath() {
    const std::string configHome = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
    return configHome.empty() ? std::string() : configHome + "/kestrel/bench.json";
}

BenchMemory::BenchMemory(std::string path) : m_path(std::move(path)) {
    if (m_path.empty()) {
        return;
    }
    std::optional<std::string> why;
    if (auto fd = OpenPrivateFile(m_path, O_RDONLY); !fd) {
        if (fd.error().error == ENOENT) {
            return;
        }
        why = fd.error().text;
    } else if (const auto text = ReadAll(fd->Get()); !text) {
        why = std::strerror(text.error());
    } else if (auto settings = ParseBenchSettings(*text); !settings) {
        why = settings.error();
    } else {
        m_recalled = std::move(settings).value();
        return;
    }
    m_readFailure = ReadReason(m_path, *why);
    // Only a regular file can be moved aside; a link, a FIFO or a folder is left as it is.
    m_keepingUnreadable = CheckPrivateFile(m_path).has_value();
    if (m_keepingUnreadable) {
        m_readFailure->append(Filled(TEXT_BENCH_KEPT, {BadFilePath()}));
    }
}

std::optional<PortList> BenchMemory::PortsToUse(std::optional<PortList> given) const {
    return given ? std::move(given) : m_recalled.ports;
}

std::optional<publish::PublishOptionTexts> BenchMemory::PublishToUse(
    std::optional<publish::PublishOptionTexts> given) const {
    return given ? std::move(given) : m_recalled.publish;
}

std::optional<std::string> BenchMemory::StationToUse(std::optional<std::string> given) const {
    return given ? std::move(given) : m_recalled.station;
}

BenchMemory::Written BenchMemory::Write(const BenchSettings& settings) {
    if (m_path.empty()) {
        return {WriteReason(std::string(TEXT_BENCH_NO_FOLDER)), std::nullopt};
    }
    if (m_keepingUnreadable && SameBench(settings, m_recalled)) {
        return {};
    }
    if (const auto made = MakePrivateFolders(std::filesystem::path(m_path).parent_path()); !made) {
        return {WriteReason(made.error().text), std::nullopt};
    }
    // The rename would put the settings in place of a link or a FIFO without a word.
    if (const auto checked = CheckPrivateFile(m_path); !checked) {
        return {WriteReason(checked.error().text), std::nullopt};
    }
    ReplacementFile file(m_path, ".");
    if (!file.IsOpen()) {
        return {WriteReason(SystemReason(TEXT_CANNOT_MAKE, file.Path())), std::nullopt};
    }
    if (!file.Write(BenchSettingsText(settings))) {
        return {WriteReason(SystemReason(TEXT_CANNOT_WRITE, file.Path())), std::nullopt};
    }
    Written written;
    // Moved only once the new settings are safe beside it, so that a failure leaves it in place.
    if (m_keepingUnreadable) {
        const std::string bad = BadFilePath();
        if (const auto checked = CheckPrivateFile(bad); !checked) {
            return {WriteReason(checked.error().text), std::nullopt};
        }
        if (::rename(m_path.c_str(), bad.c_str()) == 0) {
            written.movedAside = Filled(TEXT_BENCH_MOVED_ASIDE, {bad});
        } else if (errno != ENOENT) {
            return {WriteReason(SystemReason(TEXT_CANNOT_MOVE_ASIDE, m_path)), std::nullopt};
        }
        m_keepingUnreadable = false;
    }
    if (!file.Place()) {
        written.failure = WriteReason(SystemReason(TEXT_CANNOT_REPLACE, m_path));
    }
    return written;
}

}  // namespace kestrel

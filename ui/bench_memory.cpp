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

#include "posix/write_all.h"
#include "private_file.h"
#include "xdg_folder.h"

namespace kestrel {

namespace {

// Far above five paths and a port list: a file this long is not ours.
constexpr std::size_t MAX_FILE_BYTES = 1 << 20;

std::string ReadReason(const std::string& path, const std::string& why) {
    return "The remembered bench settings cannot be read and are left unused (" + path + ": " +
           why + ").";
}

std::string WriteReason(const std::string& why) {
    return "The bench settings cannot be remembered (" + why + ").";
}

std::string SystemReason(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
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

// The new file beside the settings, removed again unless it has taken their place.
class NewFile {
public:
    explicit NewFile(const std::string& path)
        : m_path(path + ".XXXXXX"), m_fd(::mkostemp(m_path.data(), O_CLOEXEC)) {}
    ~NewFile() {
        if (m_fd.IsOpen() && !m_placed) {
            ::unlink(m_path.c_str());
        }
    }
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    bool IsOpen() const { return m_fd.IsOpen(); }
    int Get() const { return m_fd.Get(); }
    const std::string& Path() const { return m_path; }
    void Placed() { m_placed = true; }

private:
    std::string m_path;
    UniqueFd m_fd;
    bool m_placed = false;
};

}  // namespace

std::string BenchMemoryPath() {
    const std::string configHome = XdgBaseFolder("XDG_CONFIG_HOME", ".config");
    return configHome.empty() ? std::string() : configHome + "/kestrel/bench.json";
}

BenchMemory::BenchMemory(std::string path) : m_path(std::move(path)) {
    if (m_path.empty()) {
        return;
    }
    const auto fd = OpenPrivateFile(m_path, O_RDONLY);
    if (!fd) {
        if (fd.error().error != ENOENT) {
            m_readFailure = ReadReason(m_path, fd.error().text);
        }
        return;
    }
    const auto text = ReadAll(fd->Get());
    if (!text) {
        m_readFailure = ReadReason(m_path, std::strerror(text.error()));
        return;
    }
    auto settings = ParseBenchSettings(*text);
    if (!settings) {
        m_readFailure = ReadReason(m_path, settings.error());
        return;
    }
    m_recalled = std::move(settings).value();
}

std::optional<PortList> BenchMemory::PortsToUse(std::optional<PortList> given) const {
    return given ? std::move(given) : m_recalled.ports;
}

std::optional<std::string> BenchMemory::Write(const BenchSettings& settings) const {
    if (m_path.empty()) {
        return WriteReason("neither XDG_CONFIG_HOME nor HOME names a folder");
    }
    if (const auto refusal = MakePrivateFolders(std::filesystem::path(m_path).parent_path())) {
        return WriteReason(refusal->text);
    }
    // The rename would put the settings in place of a link or a FIFO without a word.
    if (const auto refusal = NotPrivateFile(m_path)) {
        return WriteReason(refusal->text);
    }
    NewFile file(m_path);
    if (!file.IsOpen()) {
        return WriteReason(SystemReason("cannot make", file.Path()));
    }
    if (!WriteAll(file.Get(), BenchSettingsText(settings)) || ::fsync(file.Get()) != 0) {
        return WriteReason(SystemReason("cannot write", file.Path()));
    }
    if (::rename(file.Path().c_str(), m_path.c_str()) != 0) {
        return WriteReason(SystemReason("cannot replace", m_path));
    }
    file.Placed();
    return std::nullopt;
}

}  // namespace kestrel

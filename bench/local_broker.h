// A mosquitto of the bench's own on a free loopback port, in a folder of its own, ended with it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrel::bench {

class LocalBroker {
public:
    // Started in a folder named after name, keeping its messages on disk there when persistent;
    // nullopt when it could not be.
    static std::optional<LocalBroker> Start(std::string_view name, bool persistent);
    ~LocalBroker();
    LocalBroker(LocalBroker&& other) noexcept;
    LocalBroker(const LocalBroker&) = delete;
    LocalBroker& operator=(const LocalBroker&) = delete;
    LocalBroker& operator=(LocalBroker&&) = delete;

    pid_t Pid() const { return m_pid; }
    std::uint16_t Port() const { return m_port; }
    const std::filesystem::path& Folder() const { return m_folder; }

private:
    LocalBroker(pid_t pid, std::uint16_t port, std::filesystem::path folder);

    pid_t m_pid;
    std::uint16_t m_port;
    std::filesystem::path m_folder;
};

}  // namespace kestrel::bench

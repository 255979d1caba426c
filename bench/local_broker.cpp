// The port is found by binding to port 0 and letting go: the broker takes it a moment later.
#include "bench/local_broker.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>

extern char** environ;

namespace kestrel::bench {

namespace {

// The kernel picks the port at bind, and getsockname reads it back into address in network byte
// order.
std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

}  // namespace

std::optional<LocalBroker> LocalBroker::Start(std::string_view name, bool persistent) {
    std::string folderName = "/tmp/kestrel-" + std::string(name) + "-XXXXXX";
    // Replaces the X characters in folderName itself, so the name is final only after this call.
    if (::mkdtemp(folderName.data()) == nullptr) {
        return std::nullopt;
    }
    const std::filesystem::path folder = folderName;
    const std::uint16_t port = FreePort();
    const std::string config = (folder / "mosquitto.conf").string();
    std::ofstream file(config);
    file << "listener " << port << " 127.0.0.1\nallow_anonymous true\nlog_dest none\n";
    if (persistent) {
        file << "persistence true\npersistence_location " << folder.string() << "/\n";
    }
    // Flushes the configuration to disk before the broker is started to read it.
    file.close();
    pid_t pid = -1;
    char* const args[] = {const_cast<char*>("mosquitto"), const_cast<char*>("-c"),
                          const_cast<char*>(config.c_str()), nullptr};
    // Success means the process exists, not that it listens yet, so callers repeat their first
    // connect.
    if (posix_spawn(&pid, "/usr/sbin/mosquitto", nullptr, nullptr, args, environ) != 0) {
        std::filesystem::remove_all(folder);
        return std::nullopt;
    }
    return LocalBroker(pid, port, folder);
}

LocalBroker::LocalBroker(pid_t pid, std::uint16_t port, std::filesystem::path folder)
    : m_pid(pid), m_port(port), m_folder(std::move(folder)) {}

// Leaves the source with pid -1 and no folder, so its destructor does nothing. Start depends on
// this: the temporary it returns from would otherwise end the broker just started.
LocalBroker::LocalBroker(LocalBroker&& other) noexcept
    : m_pid(std::exchange(other.m_pid, -1)),
      m_port(other.m_port),
      m_folder(std::exchange(other.m_folder, {})) {}

// Waits for the broker to exit before deleting, so that it is not still writing into the folder,
// and leaves no zombie.
LocalBroker::~LocalBroker() {
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (!m_folder.empty()) {
        std::filesystem::remove_all(m_folder);
    }
}

}  // namespace kestrel::bench

// An epoll set over the forms' descriptors, so that a front end waits on one.
#include "device/arrival_events.h"

#include <sys/epoll.h>

#include <cerrno>
#include <cstring>

namespace kestrel {

namespace {

bool AddToPoll(int poll, int fd) {
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = fd;
    return ::epoll_ctl(poll, EPOLL_CTL_ADD, fd, &event) == 0;
}

}  // namespace

Expected<ArrivalEvents, std::string> ArrivalEvents::Open(const DeviceAccessOptions& options) {
    UniqueFd poll(::epoll_create1(EPOLL_CLOEXEC));
    if (!poll.IsOpen()) {
        return "device events cannot be waited on: " + std::string(std::strerror(errno));
    }
    std::optional<UsbHotplug> usb;
    if (options.useUsb) {
        auto opened = UsbHotplug::Open();
        if (!opened) {
            return opened.error();
        }
        usb.emplace(std::move(*opened));
        if (!AddToPoll(poll.Get(), usb->Fd())) {
            return "USB device events cannot be waited on: " + std::string(std::strerror(errno));
        }
    }
    std::optional<FolderEvents> files;
    if (options.deviceRoot) {
        auto opened = FolderEvents::Open(*options.deviceRoot);
        if (!opened) {
            return opened.error();
        }
        files.emplace(std::move(*opened));
        if (!AddToPoll(poll.Get(), files->Fd())) {
            return "the device root's events cannot be waited on: " +
                   std::string(std::strerror(errno));
        }
    }
    return ArrivalEvents(std::move(poll), std::move(usb), std::move(files), options.deviceRoot);
}

std::optional<std::string> ArrivalEvents::MissingDeviceRoot() const {
    return m_files && m_files->RootMissing() ? m_deviceRoot : std::nullopt;
}

std::vector<std::string> ArrivalEvents::Take() {
    std::vector<std::string> gone;
    if (m_usb) {
        gone = m_usb->Take();
    }
    if (m_files) {
        for (std::string& path : m_files->Take()) {
            gone.push_back(std::move(path));
        }
    }
    return gone;
}

}  // namespace kestrel

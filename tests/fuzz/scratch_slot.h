// A scratch folder for fuzzing the engine's file readers, and a download context around an owner
// that closes every box at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "engine/download_context.h"
#include "engine/owner.h"

namespace kestrel::fuzz {

class QuietOwner final : public Owner {
public:
    void ErrorBox(int, std::string_view, std::string_view) override {}
    void ApplicationBox(int, std::string_view) override {}
    void StartMonitorTimer(std::uint32_t) override {}
    void ResetProgressBar(int) override {}
};

// The readers never touch a pipe or pause; these take nothing and give nothing.
class NoLinks final : public LinkBackend {
public:
    OpenResult Open(const std::string&, std::stop_token) override { return std::nullopt; }
    bool Write(PipeHandle, std::span<const std::uint8_t>, std::stop_token) override {
        return false;
    }
    ReadResult Read(PipeHandle, std::span<std::uint8_t>, std::stop_token) override {
        return std::nullopt;
    }
    void Close(PipeHandle) override {}
};

class NoPauses final : public Pacer {
public:
    void Pause(std::chrono::milliseconds, std::stop_token) override {}
};

// One device download's context whose owner's slot `slot` holds path.
class ScratchDownload {
public:
    ScratchDownload(int slot, const std::string& path);
    DownloadContext& Context() { return m_context; }

private:
    QuietOwner m_owner;
    DeviceRecord m_record;
    NoLinks m_links;
    NoPauses m_pacer;
    DownloadServices m_services;
    DownloadContext m_context;
};

// One folder for the process, made on first use and removed at exit.
const std::filesystem::path& ScratchFolder();
// Writes bytes to name in the scratch folder and returns its path.
std::string WriteScratchFile(const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace kestrel::fuzz

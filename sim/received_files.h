// What one simulated device received, kept on disk: one file per file (or listed image) and a log.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/expected.h"
#include "sim/boot_loader.h"

namespace kestrel::sim {

// Under its folder devK/: NN_NAME for file group NN, NN_chain.lst.M_REGIONNAME for a chain list's
// listed image M, and log.jsonl with one line per group. Used by one device's thread only.
class ReceivedFiles final : public BootLoaderSink {
public:
    explicit ReceivedFiles(std::filesystem::path folder);

    // A download begins: the files of the one before are removed; the log goes on.
    void BeginSession();
    // The stream broke the protocol outside any group.
    void LogSessionProblem(const std::string& problem);

    void OnGroupStart(const ReceivedGroup& group) override;
    void OnFileStart(const ReceivedGroup& group, int file) override;
    void OnData(const ReceivedGroup& group, int file, std::span<const std::uint8_t> bytes) override;
    void OnGroupEnd(const ReceivedGroup& group) override;

private:
    void AppendLogLine(const std::string& line);

    std::filesystem::path m_folder;
    int m_session = 0;
    std::chrono::system_clock::time_point m_groupStart;
    std::ofstream m_file;
    std::vector<std::string> m_fileNames;
};

// Makes folder, where the devices' folders of received files go, and what is above it; or says
// why nothing could be kept there.
Expected<void, std::string> MakeReceivedFolder(const std::filesystem::path& folder);

// NN_NAME, or NN_chain.lst.M_REGIONNAME for a listed image: any '/' becomes '_', and the name is
// cut to what a file system takes.
std::string ReceivedFileName(const ReceivedGroup& group, int file);

}  // namespace kestrel::sim

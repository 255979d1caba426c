// The end-to-end bench: everything real but the operator, who closes every box at once.
#include "download_bench.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "host_stream.h"
#include "tests/support/done.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait_until.h"

namespace kestrel::e2e {

namespace {

// Whole downloads at the bench's pace take a while on a busy machine.
constexpr std::chrono::milliseconds GIVE_UP = std::chrono::seconds(60);

// Works on its own copy of the options and overrides whatever pace and out folder the caller set.
// The folder must match the one ReceivedFolder looks in.
sim::SimulatorOptions WithBench(sim::SimulatorOptions options, const testing::TempDir& temp) {
    options.pace = PACE;
    options.outDir = temp.PathOf("out");
    return options;
}

}  // namespace

// The simulator and the device access share one root, which is how discovery comes to see the
// simulated devices. Waiting for Started lets a test call Discover right after construction. The
// members built from m_temp and m_events rely on those two being declared first.
DownloadBench::DownloadBench(sim::SimulatorOptions options)
    : m_owner(m_events),
      m_devices(std::make_unique<sim::SimulatedDevices>(m_temp.PathOf("root"),
                                                        WithBench(options, m_temp))),
      m_access(DeviceAccessOptions{false, m_temp.PathOf("root")}),
      m_pacer(PACE) {
    EXPECT_TRUE(testing::Done(m_devices->Started()));
}

// The threads work with the records, the links and the pacer, so they must have ended before the
// members are destroyed. All are asked to stop before any is joined, so they wind down side by
// side.
DownloadBench::~DownloadBench() {
    m_threads.RequestStopAll();
    m_threads.JoinAll();
}

std::string DownloadBench::Image(const std::string& name, const Bytes& bytes) {
    return m_temp.Write("images/" + name, bytes);
}

std::string DownloadBench::ImagePath(const std::string& name) const {
    return m_temp.PathOf("images/" + name);
}

// Writes every slot, so a shorter list also clears what an earlier call set: with two paths, slots
// 0 and 1 get them and the rest an empty one. Paths beyond MAX_SLOTS are ignored.
void DownloadBench::SetSlots(const std::vector<std::string>& paths) {
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        m_owner.SetSlotPath(slot, slot < static_cast<int>(paths.size()) ? paths[slot] : "");
    }
}

int DownloadBench::Discover() {
    m_found = m_access.FindDevices(m_owner, m_records);
    for (int device = 0; device < m_found; ++device) {
        FillRecord(m_records[device], device, m_owner);
    }
    return m_found;
}

// Needs Discover first: m_found starts at 0, and then no thread is started.
void DownloadBench::StartDownloads() {
    for (int device = 0; device < m_found; ++device) {
        m_threads.Start(m_records[device], m_access.Links(), m_pacer);
    }
}

void DownloadBench::WaitForDownloads() {
    if (!testing::WaitUntil([this] { return !m_threads.AnyRunning(); }, GIVE_UP)) {
        // Not fatal, so the stop and join below still run and no download outlives the wait.
        ADD_FAILURE() << "the downloads did not end";
    }
    StopDownloads();
}

void DownloadBench::WaitForState(int device, std::int32_t state) {
    // Compares for equality, so a state the record has already left again when it is looked at is
    // missed.
    if (!testing::WaitUntil([&] { return State(device) == state; }, GIVE_UP)) {
        ADD_FAILURE() << "device " << device << " never reached state " << state << "; it shows "
                      << State(device);
    }
}

std::filesystem::path DownloadBench::ReceivedFolder(int device) const {
    return m_temp.Path() / "out" / ("dev" + std::to_string(device));
}

void DownloadBench::WaitForLoggedGroups(int device, std::size_t count) {
    // Whole lines only: the simulator may be writing the next one.
    const auto wholeLines = [&] {
        // Opened afresh for each look. Counting newlines leaves out a half-written last line: two
        // full lines and a piece of a third count as 2, and a log not yet there as 0.
        std::ifstream log(ReceivedFolder(device) / "log.jsonl");
        return static_cast<std::size_t>(std::count(std::istreambuf_iterator<char>(log),
                                                   std::istreambuf_iterator<char>(), '\n'));
    };
    if (!testing::WaitUntil([&] { return wholeLines() >= count; }, GIVE_UP)) {
        ADD_FAILURE() << "device " << device << " logged " << wholeLines() << " groups, not "
                      << count;
    }
}

void DownloadBench::StopDownloads() {
    m_threads.RequestStopAll();
    m_threads.JoinAll();
}

Bytes DownloadBench::Received(int device, const std::string& fileName) const {
    std::ifstream in(ReceivedFolder(device) / fileName, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> DownloadBench::ReceivedNames(int device) const {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code, a missing folder gives an empty range instead of an exception.
    for (const auto& entry : std::filesystem::directory_iterator(ReceivedFolder(device), error)) {
        if (entry.path().filename() != "log.jsonl") {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified, so sorting is what lets tests compare the list.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<nlohmann::json> DownloadBench::Log(int device) const {
    std::ifstream log(ReceivedFolder(device) / "log.jsonl");
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(log, line);) {
        // Throws on an incomplete line, so wait for the logged groups before reading the log of a
        // device still at work.
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

std::vector<std::string> DownloadBench::Replies(int device) const {
    std::vector<std::string> replies;
    for (const auto& line : Log(device)) {
        // The question mark marks a line without a reply field, keeping it apart from a reply
        // logged as empty.
        replies.push_back(line.value("reply", "?"));
    }
    return replies;
}

std::vector<std::string> DownloadBench::Boxes() const {
    return m_events.Trace({testing::EventKind::ErrorBox, testing::EventKind::ApplicationBox});
}

Bytes BinImage(std::uint32_t start,
               const std::vector<std::pair<std::uint32_t, std::size_t>>& records,
               std::uint8_t seed) {
    std::vector<std::pair<std::uint32_t, Bytes>> filled;
    for (const auto& [address, size] : records) {
        // Each record takes the next seed: three records from seed 5 use 5, 6 and 7. After 255 it
        // wraps to 0.
        filled.emplace_back(address, testing::PatternBytes(size, seed++));
    }
    return testing::BinImage(start, filled);
}

}  // namespace kestrel::e2e

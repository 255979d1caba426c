// A bench for kestrel-cli: image files and simulated devices in a temporary folder, and runs of
// the built program against them with its report read back.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "cli_process.h"
#include "sim/simulated_devices.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {

// Small, so that a run takes a fraction of a second; the simulator's programming time follows it.
inline constexpr double PACE = 0.01;
inline constexpr std::string_view PACE_TEXT = "0.01";

class CliBench : public ::testing::Test {
protected:
    // count devices under the bench's device root, keeping what each receives; each programs its
    // flash for programMs (scaled by the bench's pace) before it answers.
    void StartDevices(int count, const sim::BootLoaderFaults& faults = {},
                      int programMs = sim::DEFAULT_PROGRAM_MS);
    std::string WriteImage(std::string_view name, std::span<const std::uint8_t> bytes) const;
    // --device-root (the bench's), --no-usb, --pace, --json - and then args.
    std::vector<std::string> ArgsWith(const std::vector<std::string>& args) const;
    CliOutcome Run(const std::vector<std::string>& args) const { return RunCli(ArgsWith(args)); }
    // The lines device k logged, one per file group received, across every download.
    std::vector<nlohmann::json> Received(int device) const;

    TempDir dir;
    std::string root = dir.PathOf("root");
    std::unique_ptr<sim::SimulatedDevices> devices;
};

// Devices that answer "NAK" to file group k, that never answer, that vanish after bytes data bytes.
sim::BootLoaderFaults NakTo(int group);
sim::BootLoaderFaults Silent();
sim::BootLoaderFaults VanishAfter(std::uint64_t bytes);

// All of a file's bytes; empty when it cannot be read.
std::string ReadWholeFile(const std::filesystem::path& path);

// The report a run printed on standard output (a test failure when it is no JSON).
nlohmann::json ReportOf(const CliOutcome& outcome);

// The lines of standard error that belong to row, whose device is the file form's devN (their
// "port devN: " or "row N: " prefix, time and the program's name before a problem taken off).
std::vector<std::string> RowLines(const std::string& err, int row);

}  // namespace kestrel::testing

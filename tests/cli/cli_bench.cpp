// Bench set-up and the readers of what a run and the devices left behind.
#include "cli_bench.h"

#include <fstream>
#include <sstream>

#include "cli/cli_options.h"
#include "host_stream.h"
#include "tests/support/done.h"

namespace kestrel::testing {

// Each new simulator numbers its devices from dev0 again, so devices started later use the same
// received/devK folders; a test that restarts them clears that folder in between.
void CliBench::StartDevices(int count, const sim::BootLoaderFaults& faults, int programMs) {
    sim::SimulatorOptions options;
    options.count = count;
    options.programMs = programMs;
    options.outDir = dir.PathOf("received");
    options.pace = PACE;
    options.faults = faults;
    // The devices served before go first: a root is served by one simulator at a time.
    devices.reset();
    // Assignment alone would construct the new simulator while the old one still held the lock on
    // the root, and the start would be refused.
    devices = std::make_unique<sim::SimulatedDevices>(root, options);
    // A fatal failure here returns from this helper only; the calling test runs on.
    ASSERT_TRUE(Done(devices->Started()));
}

std::string CliBench::WriteImage(std::string_view name, std::span<const std::uint8_t> bytes) const {
    return dir.Write(std::string("images/") + std::string(name), bytes);
}

// The report goes to standard output, where ReportOf parses it.
std::vector<std::string> CliBench::ArgsWith(const std::vector<std::string>& args) const {
    std::vector<std::string> all = {"--device-root",        root,     "--no-usb", "--pace",
                                    std::string(PACE_TEXT), "--json", "-"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// A log that cannot be opened gives an empty list, the same as a device that received nothing, so
// a loop over the result then checks nothing. A malformed line throws.
std::vector<nlohmann::json> CliBench::Received(int device) const {
    std::ifstream log(dir.PathOf("received/dev" + std::to_string(device) + "/log.jsonl"));
    std::vector<nlohmann::json> lines;
    for (std::string line; std::getline(log, line);) {
        lines.push_back(nlohmann::json::parse(line));
    }
    return lines;
}

sim::BootLoaderFaults NakTo(int group) {
    sim::BootLoaderFaults faults;
    faults.nakGroup = group;
    return faults;
}

sim::BootLoaderFaults Silent() {
    sim::BootLoaderFaults faults;
    faults.silent = true;
    return faults;
}

sim::BootLoaderFaults VanishAfter(std::uint64_t bytes) {
    sim::BootLoaderFaults faults;
    faults.vanishAfter = bytes;
    return faults;
}

// Streaming a buffer with no characters merely sets the fail bit of text, so an empty or
// unreadable file gives an empty string.
std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

nlohmann::json ReportOf(const CliOutcome& outcome) {
    // The last argument turns exceptions off: bad JSON comes back as a discarded value, which is
    // reported together with standard error and replaced by an empty object.
    const auto report = nlohmann::json::parse(outcome.out, nullptr, false);
    EXPECT_FALSE(report.is_discarded()) << "no JSON report; standard error:\n" << outcome.err;
    return report.is_discarded() ? nlohmann::json::object() : report;
}

// For row 1, "[time] port dev1: text" gives "text". The colon in the marker keeps row 1 from also
// matching dev10.
std::vector<std::string> RowLines(const std::string& err, int row) {
    // A device's lines name its port; the run's closing lines name its row.
    const std::string markers[] = {"] port dev" + std::to_string(row) + ": ",
                                   "] row " + std::to_string(row) + ": "};
    std::vector<std::string> lines;
    std::istringstream stream(err);
    for (std::string line; std::getline(stream, line);) {
        // An error or a warning begins with the program's name.
        const std::string named = std::string(cli::PROGRAM_NAME) + ": ";
        // Taken off first, since the test below wants the line to start with its bracketed time.
        if (line.starts_with(named)) {
            line.erase(0, named.size());
        }
        for (const std::string& marker : markers) {
            const auto at = line.find(marker);
            if (line.starts_with("[") && at != std::string::npos) {
                lines.push_back(line.substr(at + marker.size()));
            }
        }
    }
    return lines;
}

}  // namespace kestrel::testing

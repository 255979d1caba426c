// The bench's remembered settings in their file: read once when the window starts, written whole
// at each Download and at the window's end.
#pragma once

#include <optional>
#include <string>

#include "bench_settings.h"

namespace kestrel {

// $XDG_CONFIG_HOME/kestrel/bench.json; $HOME/.config/kestrel/bench.json when XDG_CONFIG_HOME is not
// an absolute path. Empty when neither gives one.
std::string BenchMemoryPath();

class BenchMemory {
public:
    // Reads the file at path; none there yet is a bench with nothing remembered.
    explicit BenchMemory(std::string path);

    // What the file held; nothing when it could not be read.
    const BenchSettings& Recalled() const { return m_recalled; }
    // Why the file could not be read, for the operator; nullopt when it could or was not there.
    const std::optional<std::string>& ReadFailure() const { return m_readFailure; }
    // The ports given on the command line, else the remembered ones.
    std::optional<PortList> PortsToUse(std::optional<PortList> given) const;
    // Puts settings whole in the file's place; nullopt, or why not (the file is then as it was).
    std::optional<std::string> Write(const BenchSettings& settings) const;

private:
    std::string m_path;
    BenchSettings m_recalled;
    std::optional<std::string> m_readFailure;
};

}  // namespace kestrel

// The bench's remembered settings in their file: read once when the window starts, written whole
// at each Download and at the window's end. A file that cannot be read is the operator's own
// work: it stays as it is until the bench is changed, and is then moved aside, never overwritten.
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
    // The publishing options given on the command line (together), else the remembered ones.
    std::optional<publish::PublishOptionTexts> PublishToUse(
        std::optional<publish::PublishOptionTexts> given) const;
    // The station given on the command line, else the remembered one.
    std::optional<std::string> StationToUse(std::optional<std::string> given) const;
    struct Written {
        // Why the settings could not be put in place; the file is then as it was.
        std::optional<std::string> failure;
        // That the file which could not be read was moved aside to make room, said once.
        std::optional<std::string> movedAside;
    };
    // Puts settings whole in the file's place. While the file that could not be read is still
    // there, settings that are the bench it gave (nothing remembered) leave it untouched; others
    // first move it aside to BadFilePath(), replacing an older one there.
    Written Write(const BenchSettings& settings);

    // Where a file that could not be read is moved aside.
    std::string BadFilePath() const { return m_path + ".bad"; }

private:
    std::string m_path;
    BenchSettings m_recalled;
    std::optional<std::string> m_readFailure;
    // A regular file is in place that could not be read, and nothing has replaced it yet.
    bool m_keepingUnreadable = false;
};

}  // namespace kestrel

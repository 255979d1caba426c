// The broker password, read from its own file: never from the command line or the environment,
// where other users and the process's children could read it. The benches and the line view
// read it alike.
#pragma once

#include <optional>
#include <string>

#include "engine/expected.h"

namespace kestrel {

struct BrokerPassword {
    std::string password;
    // Said to the operator when the file can be read by its group or by others.
    std::optional<std::string> warning;
};

// The file's first line without its line end. Why not when it cannot be read or is empty; the
// reason names the file and never holds any of its bytes.
Expected<BrokerPassword, std::string> ReadPasswordFile(const std::string& path);

}  // namespace kestrel

// Sample image files of every kind a slot takes, for the demo and for a first run of kestrel-cli
// against simulated devices: what they write is accepted by the image check and by the simulator.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "engine/expected.h"

namespace kestrel::sim {

// Writes into folder (made if missing, files or links of the same names replaced, never written
// through) a small plain image, a package and a chain list with the BIN images it names. The paths
// of the plain image, the package and the chain list, in the order of the slots they go in; or why
// they could not be written, naming the file.
Expected<std::vector<std::string>, std::string> MakeSampleImages(
    const std::filesystem::path& folder);

}  // namespace kestrel::sim

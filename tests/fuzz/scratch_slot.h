// A scratch folder for fuzzing the engine's file readers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kestrel::fuzz {

// One folder for the process, made on first use and removed at exit.
const std::filesystem::path& ScratchFolder();
// Writes bytes to name in the scratch folder and returns its path.
std::string WriteScratchFile(const std::string& name, std::span<const std::uint8_t> bytes);

}  // namespace kestrel::fuzz

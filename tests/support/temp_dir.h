// A temporary folder for a test's files, removed with everything in it when the test ends.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace kestrel::testing {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The path of name in the folder (name may hold sub-folders).
    std::string PathOf(std::string_view name) const;
    // Writes the file (creating its sub-folders) and returns its path.
    std::string Write(std::string_view name, std::span<const std::uint8_t> bytes) const;
    std::string Write(std::string_view name, std::string_view bytes) const;
    // Write, with the file's times set an hour back: a change to it within the clock's tick
    // still moves them, so that a test of a changed file never depends on timing.
    std::string WriteBackdated(std::string_view name, std::span<const std::uint8_t> bytes) const;

private:
    std::filesystem::path m_path;
};

}  // namespace kestrel::testing

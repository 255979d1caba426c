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

private:
    std::filesystem::path m_path;
};

}  // namespace kestrel::testing

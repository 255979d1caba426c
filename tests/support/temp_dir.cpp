// Temporary folders for tests.
#include "tests/support/temp_dir.h"

#include <stdlib.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace kestrel::testing {

// Makes a uniquely named folder on construction, writes test files below it and removes the tree
// on destruction. The text and backdated writes both go through the byte-span Write, which creates
// missing sub-folders and throws if its stream has failed.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and pattern holds the real
    // path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing, which in a destructor
    // would end the process.
    std::filesystem::remove_all(m_path, ignored);
}

std::string TempDir::PathOf(std::string_view name) const {
    return (m_path / name).string();
}

std::string TempDir::Write(std::string_view name, std::span<const std::uint8_t> bytes) const {
    // An absolute name would replace m_path here and land outside the folder.
    const std::filesystem::path path = m_path / name;
    std::filesystem::create_directories(path.parent_path());
    // A second Write to the same name replaces the whole content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
    return path.string();
}

std::string TempDir::Write(std::string_view name, std::string_view bytes) const {
    return Write(name,
                 std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::string TempDir::WriteBackdated(std::string_view name,
                                    std::span<const std::uint8_t> bytes) const {
    const std::string path = Write(name, bytes);
    // Counted back from the time the file just got, not from a separate clock reading.
    std::filesystem::last_write_time(
        path, std::filesystem::last_write_time(path) - std::chrono::hours(1));
    return path;
}

}  // namespace kestrel::testing

// The sample files, small so that a download of all of them takes about a second at pace 1.
#include "sim/sample_images.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/constants.h"
#include "posix/unique_fd.h"
#include "posix/write_all.h"
#include "sim/bin_image.h"
#include "sim/pattern_bytes.h"

namespace kestrel::sim {

namespace {

constexpr std::string_view PLAIN_NAME = "NK.nb0";
constexpr std::string_view PACKAGE_NAME = "os.pak";
// Names tried for a new file beside a sample, should earlier ones be there.
constexpr int MAX_NEW_FILE_ATTEMPTS = 100;
// The package's OS part, after its boot part of BOOT_PART_SIZE bytes.
constexpr std::size_t PACKAGE_OS_PART_SIZE = 8192;

struct ListedSample {
    std::string_view name;
    std::uint32_t start;
    std::size_t payloadSize;
};

constexpr std::array<ListedSample, 2> LISTED_SAMPLES = {{
    {"boot.bin", 0x80000000, 3000},
    {"os.bin", 0x80100000, 6000},
}};

struct SampleFile {
    std::string_view name;
    std::vector<std::uint8_t> bytes;
};

// "+", then each name ended by CR LF.
std::vector<std::uint8_t> ChainListText() {
    std::string text = "+";
    for (const ListedSample& listed : LISTED_SAMPLES) {
        text += std::string(listed.name) + "\r\n";
    }
    return {text.begin(), text.end()};
}

// The files that go in the slots, in slot order.
std::vector<SampleFile> SlotFiles() {
    return {
        {PLAIN_NAME, PatternBytes(12000, 1)},
        {PACKAGE_NAME, PatternBytes(BOOT_PART_SIZE + PACKAGE_OS_PART_SIZE, 2)},
        {CHAIN_LIST_NAME, ChainListText()},
    };
}

std::vector<SampleFile> ListedFiles() {
    std::vector<SampleFile> files;
    std::uint8_t seed = 3;
    for (const ListedSample& listed : LISTED_SAMPLES) {
        files.push_back({listed.name, ReadableBinImage(listed.start, listed.payloadSize, seed++)});
    }
    return files;
}

// Done when path holds exactly bytes; otherwise why not. The file is made anew beside it and
// renamed into place, so that a link in its place is replaced, never written through.
Expected<void, std::string> WriteFile(const std::filesystem::path& path,
                                      const std::vector<std::uint8_t>& bytes) {
    const std::string failed = "cannot write " + path.string() + ": ";
    for (int attempt = 0;; ++attempt) {
        const std::filesystem::path made =
            path.parent_path() / ("." + path.filename().string() + "." +
                                  std::to_string(::getpid()) + "." + std::to_string(attempt));
        UniqueFd fd(
            ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd.IsOpen()) {
            if (errno == EEXIST && attempt < MAX_NEW_FILE_ATTEMPTS) {
                continue;
            }
            return failed + std::strerror(errno);
        }
        if (!WriteAll(fd.Get(), {reinterpret_cast<const char*>(bytes.data()), bytes.size()}) ||
            ::rename(made.c_str(), path.c_str()) != 0) {
            const int error = errno;
            ::unlink(made.c_str());
            return failed + std::strerror(error);
        }
        return {};
    }
}

}  // namespace

Expected<std::vector<std::string>, std::string> MakeSampleImages(
    const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
        return "cannot make " + folder.string() + ": " + error.message();
    }
    for (const SampleFile& file : ListedFiles()) {
        if (const auto written = WriteFile(folder / file.name, file.bytes); !written) {
            return written.error();
        }
    }
    std::vector<std::string> slotPaths;
    for (const SampleFile& file : SlotFiles()) {
        const std::filesystem::path path = folder / file.name;
        if (const auto written = WriteFile(path, file.bytes); !written) {
            return written.error();
        }
        slotPaths.push_back(path.string());
    }
    return slotPaths;
}

}  // namespace kestrel::sim

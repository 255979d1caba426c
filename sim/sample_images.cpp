// The sample files, small so that a download of all of them takes about a second at pace 1.
#include "sim/sample_images.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

#include "engine/constants.h"
#include "posix/replace_file.h"
#include "sim/bin_image.h"
#include "sim/pattern_bytes.h"

namespace kestrel::sim {

namespace {

constexpr std::string_view PLAIN_NAME = "NK.nb0";
constexpr std::string_view PACKAGE_NAME = "os.pak";
// Samples are for anyone to read, as the files they stand in for.
constexpr mode_t SAMPLE_FILE_MODE = 0644;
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
    ReplacementFile file(path.string(), ".");
    if (!file.IsOpen() || ::fchmod(file.Get(), SAMPLE_FILE_MODE) != 0 ||
        !file.Write({reinterpret_cast<const char*>(bytes.data()), bytes.size()}) || !file.Place()) {
        return "cannot write " + path.string() + ": " + std::strerror(errno);
    }
    return {};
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

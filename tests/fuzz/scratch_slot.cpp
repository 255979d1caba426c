// The scratch folder lives as long as the fuzzing process.
#include "scratch_slot.h"

#include <stdlib.h>

#include <fstream>

namespace kestrel::fuzz {

namespace {

// Gives fuzz targets real files to read, in one uniquely named folder under the system's temporary
// directory. The folder is a function-local static: the first write makes it, and normal process
// exit removes it with its content.
class Folder {
public:
    Folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrel-fuzz-XXXXXX");
        // mkdtemp fills in the X characters in place, so it needs a writable buffer.
        path = ::mkdtemp(pattern.data());
    }
    ~Folder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

}  // namespace

const std::filesystem::path& ScratchFolder() {
    static const Folder folder;
    return folder.path;
}

std::string WriteScratchFile(const std::string& name, std::span<const std::uint8_t> bytes) {
    const auto path = ScratchFolder() / name;
    // Truncation lets each input replace the file of the one before it.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

}  // namespace kestrel::fuzz

// A relative or empty XDG variable is ignored, as the base folder rules ask: a folder named
// relative to wherever the program was started would move with it.
#include "report/xdg_folder.h"

#include <cstdlib>

namespace kestrel {

namespace {

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

}  // namespace

std::string XdgBaseFolder(const char* variable, const std::string& underHome) {
    if (std::string folder = AbsoluteEnv(variable); !folder.empty()) {
        return folder;
    }
    const std::string home = AbsoluteEnv("HOME");
    return home.empty() ? std::string() : home + "/" + underHome;
}

}  // namespace kestrel

// Where the user's own files of a kind go: the XDG base folders, as the desktop defines them.
#pragma once

#include <string>

namespace kestrel {

// The folder that variable (XDG_STATE_HOME, XDG_CONFIG_HOME, ...) names, or $HOME/underHome when it
// is not an absolute path; empty when neither gives one.
std::string XdgBaseFolder(const char* variable, const std::string& underHome);

}  // namespace kestrel

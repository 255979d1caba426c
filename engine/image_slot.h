// The image slots the operator fills, and the operations on slot paths that every download shares.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "constants.h"

namespace kestrel {

struct ImageSlot {
    // Full path of the image file; empty when the slot holds no file. Changed only on the
    // window's thread, never while downloads run.
    std::string path;
    // The length a download last announced or sent from this slot; written by download threads.
    std::atomic<std::uint32_t> size{0};
};

using ImageSlots = std::array<ImageSlot, MAX_SLOTS>;

// True when the text after the path's last '.' is "pak" in any ASCII letter case.
bool IsPackage(std::string_view path);
// True when the two are the same but for the letter case of ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// The text after the last '\' or '/', or the whole path when it has neither.
std::string_view GetBaseName(std::string_view path);
// True when the base name is exactly "chain.lst" (case-sensitive).
bool IsChainList(std::string_view path);
// Files announced for the slots: stops at the first empty slot; a package counts 2.
int CountImageFiles(const ImageSlots& slots);
// The filled slots that CountImageFiles leaves out, those after the first empty slot, in order.
std::vector<int> SlotsNotSent(const ImageSlots& slots);
// The path up to and including its last separator, followed by name.
std::string ReplaceFileName(std::string_view path, std::string_view name);

}  // namespace kestrel

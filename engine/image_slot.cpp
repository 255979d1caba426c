// Slot kinds and path operations.
#include "image_slot.h"

#include <algorithm>

namespace kestrel {

namespace {

// Both characters separate on every platform, so "a\b/c.bin" splits at the '/', whichever kind
// comes last.
constexpr std::string_view SEPARATORS = "\\/";

// Bytes outside A-Z pass unchanged whatever the locale, so accented letters match only when
// identical.
char AsciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool IsPackage(std::string_view path) {
    const auto dot = path.rfind('.');
    // The whole path is searched: "x.pak/image" yields "pak/image" and is no package.
    if (dot == std::string_view::npos) {
        return false;
    }
    return EqualsIgnoringAsciiCase(path.substr(dot + 1), "pak");
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Passing both ends makes unequal lengths compare false instead of reading past the shorter
    // text.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

std::string_view GetBaseName(std::string_view path) {
    const auto separator = path.find_last_of(SEPARATORS);
    return separator == std::string_view::npos ? path : path.substr(separator + 1);
}

bool IsChainList(std::string_view path) {
    return GetBaseName(path) == CHAIN_LIST_NAME;
}

int CountImageFiles(const ImageSlots& slots) {
    int count = 0;
    for (const auto& slot : slots) {
        if (slot.path.empty()) {
            break;
        }
        // A package goes out as a boot and an OS part: "a.pak", "b.bin", then an empty slot count
        // 3.
        count += IsPackage(slot.path) ? 2 : 1;
    }
    return count;
}

std::vector<int> SlotsNotSent(const ImageSlots& slots) {
    std::vector<int> notSent;
    bool emptySeen = false;
    for (int slot = 0; slot < MAX_SLOTS; ++slot) {
        if (slots[slot].path.empty()) {
            emptySeen = true;
        } else if (emptySeen) {
            // Slot indexes are zero-based: filled, empty, filled gives 2.
            notSent.push_back(slot);
        }
    }
    return notSent;
}

std::string ReplaceFileName(std::string_view path, std::string_view name) {
    const auto separator = path.find_last_of(SEPARATORS);
    std::string result;
    if (separator != std::string_view::npos) {
        // Keeping the separator lets FindListedImage pass an empty name to get the folder as a
        // ready prefix.
        result.assign(path.substr(0, separator + 1));
    }
    result.append(name);
    return result;
}

}  // namespace kestrel

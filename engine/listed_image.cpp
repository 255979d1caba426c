// Listed names as Windows reads them, on a file system that keeps '\' and letter case.
#include "listed_image.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "image_slot.h"
#include "messages.h"

namespace kestrel {

namespace {

namespace fs = std::filesystem;

// "'name': text", appended piece by piece: GCC 12 warns falsely on "literal" + std::string&&.
std::string QuotedNote(std::string_view name, std::string_view text) {
    std::string note(1, '\'');
    note.append(name).append("': ").append(text);
    return note;
}

constexpr std::string_view NAME_SEPARATORS = "\\/";

bool IsThere(const std::string& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

bool IsAbsoluteName(std::string_view name) {
    const bool driveLetter =
        name.size() >= 2 && name[1] == ':' &&
        ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
    return driveLetter ||
           (!name.empty() && NAME_SEPARATORS.find(name[0]) != std::string_view::npos);
}

std::vector<std::string_view> NameParts(std::string_view name) {
    std::vector<std::string_view> parts;
    while (!name.empty()) {
        const auto separator = name.find_first_of(NAME_SEPARATORS);
        const std::string_view part = name.substr(0, separator);
        if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        name =
            separator == std::string_view::npos ? std::string_view() : name.substr(separator + 1);
    }
    return parts;
}

// The entries of folder that match part with ASCII letter case ignored.
std::vector<std::string> CaseInsensitiveMatches(const std::string& folder, std::string_view part) {
    std::vector<std::string> matches;
    std::error_code error;
    for (fs::directory_iterator entry(folder.empty() ? "." : folder, error), end;
         !error && entry != end; entry.increment(error)) {
        const std::string entryName = entry->path().filename().string();
        if (EqualsIgnoringAsciiCase(entryName, part)) {
            matches.push_back(entryName);
        }
    }
    return matches;
}

}  // namespace

ListedImage FindListedImage(std::string_view listPath, std::string_view name) {
    ListedImage found{ReplaceFileName(listPath, name), std::nullopt};
    if (IsThere(found.path)) {
        return found;
    }
    if (IsAbsoluteName(name)) {
        found.note = QuotedNote(name, TEXT_LISTED_NAME_ABSOLUTE);
        return found;
    }
    // The list's folder, with its separator; empty for a list in the working folder.
    std::string path = ReplaceFileName(listPath, "");
    const std::vector<std::string_view> parts = NameParts(name);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // Never above the list's folder: a list names what lies below it.
        if (parts[i] == "..") {
            return found;
        }
        std::string next = path + std::string(parts[i]);
        if (!IsThere(next)) {
            const std::vector<std::string> matches = CaseInsensitiveMatches(path, parts[i]);
            if (matches.size() > 1) {
                found.note = QuotedNote(name, TEXT_LISTED_NAME_AMBIGUOUS)
                                 .append(" '")
                                 .append(matches[0])
                                 .append("' and '")
                                 .append(matches[1])
                                 .append("'.");
                return found;
            }
            if (matches.empty()) {
                return found;
            }
            next = path + matches[0];
        }
        path = std::move(next);
        if (i + 1 < parts.size()) {
            path += '/';
        }
    }
    if (!parts.empty()) {
        found.path = std::move(path);
    }
    return found;
}

}  // namespace kestrel

// Listed names as Windows reads them, on a file system that keeps '\' and letter case, kept to
// the list's own folder.
#include "listed_image.h"

#include <algorithm>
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

ListedImage Refused(std::string_view how) {
    std::string refusal(TEXT_LISTED_NAME_OUTSIDE);
    refusal.append(" ").append(how).append(".");
    return {std::string(), std::nullopt, std::move(refusal)};
}

constexpr std::string_view NAME_SEPARATORS = "\\/";

// How a listed name leads out of the list's folder.
constexpr BenchText NAME_ABSOLUTE = {"절대 이름입니다", "it is an absolute name"};
constexpr BenchText NAME_CLIMBS_ABOVE = {"'..'이(가) 폴더 위로 올라갑니다", "'..' climbs above it"};
constexpr BenchText NAME_LINKED_ELSEWHERE = {"가는 길의 심볼릭 링크가 '{}'(으)로 이어집니다",
                                             "a symbolic link on its way leads to '{}'"};
constexpr BenchText AND_NAME = {"', '", "' and '"};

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

bool ClimbsAboveItsFolder(const std::vector<std::string_view>& parts) {
    int depth = 0;
    for (const std::string_view part : parts) {
        depth += part == ".." ? -1 : 1;
        if (depth < 0) {
            return true;
        }
    }
    return false;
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

// Each part looked for as written, then with letter case ignored, in the folder the parts before
// it led to; the exact name beside the list when a part is missing.
ListedImage FindByParts(const std::string& listFolder, std::string_view name,
                        const std::vector<std::string_view>& parts) {
    ListedImage found{listFolder + std::string(name), std::nullopt, std::nullopt};
    std::vector<std::string> resolved;
    const auto pathOf = [&](const std::vector<std::string>& names) {
        std::string path = listFolder;
        for (const std::string& part : names) {
            path.append(part).push_back('/');
        }
        return path;
    };
    for (const std::string_view part : parts) {
        // Taken away by name, not by the file system: what is opened is what was looked at.
        if (part == "..") {
            resolved.pop_back();
            continue;
        }
        const std::string folder = pathOf(resolved);
        std::string entry(part);
        if (!IsThere(folder + entry)) {
            const std::vector<std::string> matches = CaseInsensitiveMatches(folder, part);
            if (matches.size() > 1) {
                found.note = QuotedNote(name, TEXT_LISTED_NAME_AMBIGUOUS)
                                 .append(" '")
                                 .append(matches[0])
                                 .append(std::string_view(AND_NAME))
                                 .append(matches[1])
                                 .append("'.");
                return found;
            }
            if (matches.empty()) {
                return found;
            }
            entry = matches[0];
        }
        resolved.push_back(std::move(entry));
    }
    if (!resolved.empty()) {
        found.path = pathOf(resolved);
        found.path.pop_back();
    }
    return found;
}

// Where the file at path really is, when a symbolic link on its way leads out of listFolder;
// nullopt when it stays inside, or is not there (opening it then fails as for a missing image).
std::optional<fs::path> LinkedOutside(const std::string& listFolder, const std::string& path) {
    std::error_code error;
    const fs::path file = fs::canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    const fs::path folder = fs::canonical(listFolder.empty() ? "." : listFolder, error);
    const bool inside =
        !error &&
        std::mismatch(folder.begin(), folder.end(), file.begin(), file.end()).first == folder.end();
    return inside ? std::nullopt : std::optional(file);
}

}  // namespace

ListedImage FindListedImage(std::string_view listPath, std::string_view name) {
    if (IsAbsoluteName(name)) {
        return Refused(NAME_ABSOLUTE);
    }
    const std::vector<std::string_view> parts = NameParts(name);
    if (ClimbsAboveItsFolder(parts)) {
        return Refused(NAME_CLIMBS_ABOVE);
    }
    // The list's folder, with its separator; empty for a list in the working folder.
    const std::string listFolder = ReplaceFileName(listPath, "");
    ListedImage found{listFolder + std::string(name), std::nullopt, std::nullopt};
    if (!IsThere(found.path)) {
        found = FindByParts(listFolder, name, parts);
    }
    if (const auto elsewhere = LinkedOutside(listFolder, found.path)) {
        return Refused(Filled(NAME_LINKED_ELSEWHERE, {elsewhere->string()}));
    }
    return found;
}

}  // namespace kestrel

// A topic is UTF-8 whose levels "/" divides; "+" and "#" are the subscribers' wildcards, so a
// name that held them could not be subscribed to alone.
#include "publish/topic_names.h"

#include "engine/utf8_character.h"

namespace kestrel::publish {

namespace {

// Why text is not valid UTF-8 free of NUL; nullopt when it is.
std::optional<std::string> TextRefusal(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '\0') {
            return "it holds a NUL character";
        }
        const std::size_t length = Utf8CharacterLength(text.substr(at));
        if (length == 0) {
            return "it is not valid UTF-8";
        }
        at += length;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> StationNameRefusal(std::string_view name) {
    if (name.empty()) {
        return "the station name is empty";
    }
    // The station's outbox lives in a folder of its name.
    if (name == "." || name == "..") {
        return "the station name '" + std::string(name) + "' names no folder of its own";
    }
    if (name.find_first_of("/+#") != std::string_view::npos) {
        return "the station name '" + std::string(name) +
               "' holds '/', '+' or '#', which a topic level cannot hold";
    }
    if (auto why = TextRefusal(name)) {
        return "the station name cannot be a topic level: " + *why;
    }
    return std::nullopt;
}

std::optional<std::string> TopicRootRefusal(std::string_view root) {
    if (root.empty()) {
        return "the topic root is empty";
    }
    if (root.find_first_of("+#") != std::string_view::npos) {
        return "the topic root '" + std::string(root) + "' holds '+' or '#', which are wildcards";
    }
    if (root.front() == '/' || root.back() == '/' || root.find("//") != std::string_view::npos) {
        return "the topic root '" + std::string(root) + "' has an empty level";
    }
    if (auto why = TextRefusal(root)) {
        return "the topic root cannot be a topic: " + *why;
    }
    return std::nullopt;
}

std::string PlaceTopicLevel(std::string_view place) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string level;
    level.reserve(place.size());
    for (const char c : place) {
        if (c == '%' || c == '/' || c == '+' || c == '#') {
            const auto byte = static_cast<unsigned char>(c);
            level += '%';
            level += HEX[byte >> 4];
            level += HEX[byte & 0x0f];
        } else {
            level += c;
        }
    }
    return level;
}

Topics::Topics(std::string_view station, std::optional<std::string> root)
    : m_root(root ? std::move(*root) : "kestrel/" + std::string(station)) {}

}  // namespace kestrel::publish

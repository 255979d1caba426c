// The names the line's broker carries a bench's messages under: its station, its topic root and
// the topics below it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrel::publish {

// Why name cannot name a bench (it must be one topic level: not empty, valid UTF-8, and no "/",
// "+", "#" or NUL in it), nor "." or "..", as its outbox has a folder of its name; nullopt when
// it can.
std::optional<std::string> StationNameRefusal(std::string_view name);

// Why root cannot stand before a bench's topics (valid UTF-8, not empty, no "+", "#" or NUL, no
// empty level); nullopt when it can.
std::optional<std::string> TopicRootRefusal(std::string_view root);

// A place's name as one topic level: "%", "/", "+" and "#" percent-encoded, the rest as it is.
std::string PlaceTopicLevel(std::string_view place);

class Topics {
public:
    // root is --topic-root's value when given, else kestrel/<station>.
    Topics(std::string_view station, std::optional<std::string> root);

    const std::string& Root() const { return m_root; }
    std::string Unit() const { return m_root + "/unit"; }
    std::string Status() const { return m_root + "/status"; }
    std::string Place(std::string_view place) const {
        return m_root + "/place/" + PlaceTopicLevel(place);
    }

private:
    std::string m_root;
};

}  // namespace kestrel::publish

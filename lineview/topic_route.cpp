// Levels compared one by one, as the broker matches them.
#include "lineview/topic_route.h"

namespace kestrel::lineview {

namespace {

// Splits topics into levels at each slash and uses them to check a root pattern, to build its
// subscriptions and to route a message back to its station, kind and place. The levels are views
// into the caller's text, so that text must outlive them. Empty levels are kept: "a//b" gives
// three, and an empty text gives one, which is why RootRefusal turns down an empty root.
std::vector<std::string_view> Levels(std::string_view topic) {
    std::vector<std::string_view> levels;
    while (true) {
        const std::size_t slash = topic.find('/');
        levels.push_back(topic.substr(0, slash));
        if (slash == std::string_view::npos) {
            return levels;
        }
        topic.remove_prefix(slash + 1);
    }
}

int HexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::vector<std::string> Subscriptions(std::string_view root) {
    const std::string base(root);
    return {base + "/status", base + "/place/+", base + "/unit"};
}

std::optional<std::string> RootRefusal(std::string_view root) {
    for (const std::string_view level : Levels(root)) {
        if (level.empty()) {
            return "a topic root has no empty level";
        }
        if (level.find('#') != std::string_view::npos) {
            return "a topic root takes no \"#\"";
        }
        if (level.find('+') != std::string_view::npos && level != "+") {
            return "\"+\" stands for a whole level of a topic root";
        }
    }
    return std::nullopt;
}

std::optional<TopicRoute> RouteOf(std::string_view root, std::string_view topic) {
    const std::vector<std::string_view> rootLevels = Levels(root);
    const std::vector<std::string_view> levels = Levels(topic);
    // At least one level must follow the root; this also keeps the indexing below within bounds.
    if (levels.size() <= rootLevels.size()) {
        return std::nullopt;
    }
    TopicRoute route;
    for (std::size_t index = 0; index < rootLevels.size(); ++index) {
        // Under root "kestrel/+", the topic "kestrel/b1/place/A%2F1" gives station "b1", leaves
        // rest at 2 and yields place "A/1".
        if (rootLevels[index] == "+") {
            route.station = std::string(levels[index]);
        } else if (rootLevels[index] != levels[index]) {
            return std::nullopt;
        }
    }
    const std::size_t rest = levels.size() - rootLevels.size();
    const std::string_view kind = levels[rootLevels.size()];
    if (rest == 1 && kind == "status") {
        route.kind = TopicKind::STATUS;
    } else if (rest == 1 && kind == "unit") {
        route.kind = TopicKind::UNIT;
    } else if (rest == 2 && kind == "place" && !levels.back().empty()) {
        route.kind = TopicKind::PLACE;
        // Decoded only after the split, so that an encoded slash stays inside the place and
        // doesn't make another level.
        route.place = PercentDecoded(levels.back());
    } else {
        return std::nullopt;
    }
    return route;
}

std::string PercentDecoded(std::string_view text) {
    std::string decoded;
    for (std::size_t index = 0; index < text.size(); ++index) {
        // Both digits must lie within the text, so a "%" or "%2" at the end is copied as it
        // stands.
        if (text[index] == '%' && index + 2 < text.size()) {
            const int high = HexValue(text[index + 1]);
            const int low = HexValue(text[index + 2]);
            if (high >= 0 && low >= 0) {
                // For "%2F" this is 2 * 16 + 15 = 47, the slash; the index then skips the two
                // digits, and the loop's own step passes the "%".
                decoded.push_back(static_cast<char>(high * 16 + low));
                index += 2;
                continue;
            }
        }
        decoded.push_back(text[index]);
    }
    return decoded;
}

}  // namespace kestrel::lineview

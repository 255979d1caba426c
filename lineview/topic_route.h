// What a topic under the line's root carries: a bench's status, a place's state or a unit record.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrel::lineview {

// Every bench's topics are under kestrel/<station>.
inline constexpr std::string_view DEFAULT_TOPIC_ROOT = "kestrel/+";

enum class TopicKind { STATUS, PLACE, UNIT };

struct TopicRoute {
    TopicKind kind = TopicKind::STATUS;
    // The level of the root that "+" stood for (the last one when several did), empty when the
    // root names no level by "+".
    std::string station;
    // A place topic's place, its percent-encoding undone.
    std::string place;
};

// The subscriptions that a root pattern (levels, "+" for any one) takes.
std::vector<std::string> Subscriptions(std::string_view root);

// Why a root pattern cannot be subscribed to, or nullopt when it can: no "#", no empty level, "+"
// only as a whole level.
std::optional<std::string> RootRefusal(std::string_view root);

// What topic carries under root; nullopt for a topic of something else.
std::optional<TopicRoute> RouteOf(std::string_view root, std::string_view topic);

// "%2F" back to "/", and so on; a "%" not followed by two hex digits is kept as it is.
std::string PercentDecoded(std::string_view text);

}  // namespace kestrel::lineview

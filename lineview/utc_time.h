// The records' times: "2027-01-01T12:00:00.000Z", UTC, milliseconds optional.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace kestrel::lineview {

std::optional<std::chrono::system_clock::time_point> ParseUtcTime(std::string_view text);
std::string UtcTimeText(std::chrono::system_clock::time_point time);

}  // namespace kestrel::lineview

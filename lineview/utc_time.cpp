// Read with sscanf and timegm, written as the benches write their times.
#include "lineview/utc_time.h"

#include <cstdio>
#include <ctime>

namespace kestrel::lineview {

// Converts between the records' time text and system_clock time points, in UTC both ways and
// regardless of the machine's time zone. Parsing reads date and time first, then an optional
// fraction, and yields nullopt when the text doesn't fit.
std::optional<std::chrono::system_clock::time_point> ParseUtcTime(std::string_view text) {
    const std::string copy(text);
    std::tm utc{};
    int milliseconds = 0;
    int consumed = 0;
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &utc.tm_year, &utc.tm_mon,
                    &utc.tm_mday, &utc.tm_hour, &utc.tm_min, &utc.tm_sec, &consumed) != 6) {
        return std::nullopt;
    }
    // consumed, set by %n, is where the seconds ended; %n is not counted among the six
    // conversions.
    std::string_view rest = std::string_view(copy).substr(static_cast<std::size_t>(consumed));
    if (!rest.empty() && rest.front() == '.') {
        int digits = 0;
        if (std::sscanf(copy.c_str() + consumed, ".%3d%n", &milliseconds, &digits) != 1) {
            return std::nullopt;
        }
        rest.remove_prefix(static_cast<std::size_t>(digits));
    }
    // The Z must be all that is left, so an offset such as "+01:00" or trailing text is refused.
    if (rest != "Z") {
        return std::nullopt;
    }
    // tm counts years from 1900 and months from 0: 2027-01 becomes 127 and 0.
    utc.tm_year -= 1900;
    utc.tm_mon -= 1;
    const std::time_t seconds = timegm(&utc);
    if (seconds == static_cast<std::time_t>(-1)) {
        return std::nullopt;
    }
    return std::chrono::system_clock::from_time_t(seconds) +
           std::chrono::milliseconds(milliseconds);
}

std::string UtcTimeText(std::chrono::system_clock::time_point time) {
    // Floored first, so that the second doesn't depend on how to_time_t rounds.
    const std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    const auto milliseconds =
        std::chrono::floor<std::chrono::milliseconds>(time.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                  utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                  static_cast<int>(milliseconds));
    return text;
}

}  // namespace kestrel::lineview

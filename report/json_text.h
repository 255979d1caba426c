// JSON as text for the reports, the run log and the simulator's log.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace kestrel::report {

// File names are bytes, not always UTF-8: such bytes become U+FFFD instead of failing. indent -1
// gives one line.
template <typename Json>
std::string JsonText(const Json& value, int indent = -1) {
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

}  // namespace kestrel::report

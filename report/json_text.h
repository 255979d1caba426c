// JSON as text for the reports, the run log and the simulator's log.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "engine/reversible_text.h"

namespace kestrel::report {

// Every string of value (keys included) as ReversibleText, then the JSON text; indent -1 gives
// one line.
template <typename Json>
std::string JsonText(const Json& value, int indent = -1) {
    Json kept = value;
    const auto keep = [](auto& self, Json& node) -> void {
        if (node.is_string()) {
            auto& text = node.template get_ref<typename Json::string_t&>();
            text = ReversibleText(text);
        } else if (node.is_array()) {
            for (Json& element : node) {
                self(self, element);
            }
        } else if (node.is_object()) {
            Json renamed = Json::object();
            for (auto& [key, element] : node.items()) {
                self(self, element);
                renamed[ReversibleText(key)] = std::move(element);
            }
            node = std::move(renamed);
        }
    };
    keep(keep, kept);
    return kept.dump(indent);
}

}  // namespace kestrel::report

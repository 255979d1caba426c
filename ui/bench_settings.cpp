// {"slots": [{"path": P, "file": {"size", "modifiedNs", "device", "inode"} or null} or null, five
// of them], "ports": "1-1.3,1-1.4" or null, "publish": {"url", "user", "passwordFile", "caFile",
// "topicRoot", "linger": text or null} or null, "station": text or null}; a file from before
// publishing has no "publish" nor "station". Anything else is refused whole: a half-read bench
// would put files into slots the operator never chose, or records on a broker it never named.
#include "bench_settings.h"

#include <nlohmann/json.hpp>

#include "engine/messages.h"
#include "engine/reversible_text.h"
#include "launch_options.h"
#include "report/json_text.h"

namespace kestrel {

namespace {

using Json = nlohmann::json;

// Reads BenchSettings from JSON text and writes them back as such. ParseBenchSettings checks the
// outer shape first, then takes slots, ports, publishing options and station in turn, and the
// first one refused ends the reading with its message. Small readers for each part return either a
// value or that message, while the number helpers just give nullopt and leave the wording to their
// caller. BenchSettingsText writes the same keys, with null for whatever is not set, and both
// directions share PUBLISH_KEYS, so an option added there is read and written alike.
template <typename T>
std::optional<T> Unsigned(const Json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_number_unsigned()) {
        return std::nullopt;
    }
    return found->get<T>();
}

// All four facts or none. The time may be negative, for a file dated before 1970, so it needs only
// to be an integer; a size of -1 or 12.0 is refused.
std::optional<FileFacts> ParseFacts(const Json& file) {
    const auto size = Unsigned<std::uint64_t>(file, "size");
    const auto device = Unsigned<dev_t>(file, "device");
    const auto inode = Unsigned<ino_t>(file, "inode");
    const auto modified = file.find("modifiedNs");
    if (!size || !device || !inode || modified == file.end() || !modified->is_number_integer()) {
        return std::nullopt;
    }
    // Filled by position, in the order of FileFacts and not that of the JSON keys.
    return FileFacts{*device, *inode, *size, modified->get<std::int64_t>()};
}

// Null is an empty slot. Otherwise "file" must be present even when nothing is known of the file:
// {"path": "/a", "file": null} is taken, {"path": "/a"} is refused.
Expected<RememberedSlot, std::string> ParseSlot(const Json& slot) {
    if (slot.is_null()) {
        return RememberedSlot{};
    }
    // The order matters: indexing a const object by a key it lacks is undefined in nlohmann::json,
    // and get_ref throws on a value of another type.
    if (!slot.is_object() || !slot.contains("path") || !slot["path"].is_string() ||
        slot["path"].get_ref<const std::string&>().empty() || !slot.contains("file")) {
        return std::string(TEXT_BENCH_SLOT_WITHOUT_PATH);
    }
    RememberedSlot remembered{OriginalBytes(slot["path"].get_ref<const std::string&>()),
                              std::nullopt};
    if (const Json& file = slot["file"]; !file.is_null()) {
        // A "file" that is not an object and one with a bad fact end alike, with no facts and so
        // refused; only null means that the facts are unknown.
        remembered.facts = file.is_object() ? ParseFacts(file) : std::nullopt;
        if (!remembered.facts) {
            return Filled(TEXT_BENCH_FILE_WITHOUT_FACTS, {remembered.path});
        }
    }
    return remembered;
}

Json FactsJson(const FileFacts& facts) {
    return {{"size", facts.size},
            {"modifiedNs", facts.modifiedNs},
            {"device", facts.device},
            {"inode", facts.inode}};
}

// An empty path must become null, because ParseSlot refuses an object with an empty path and the
// whole file with it.
Json SlotJson(const RememberedSlot& slot) {
    if (slot.path.empty()) {
        return nullptr;
    }
    return {{"path", slot.path}, {"file", slot.facts ? FactsJson(*slot.facts) : Json(nullptr)}};
}

// Each publishing option's key, and its text in the options.
constexpr std::pair<const char*, std::optional<std::string> publish::PublishOptionTexts::*>
    PUBLISH_KEYS[] = {{"url", &publish::PublishOptionTexts::url},
                      {"user", &publish::PublishOptionTexts::user},
                      {"passwordFile", &publish::PublishOptionTexts::passwordFile},
                      {"caFile", &publish::PublishOptionTexts::caFile},
                      {"topicRoot", &publish::PublishOptionTexts::topicRoot},
                      {"linger", &publish::PublishOptionTexts::linger}};

// The remembered publishing options, checked by the same rules as the given ones.
Expected<std::optional<publish::PublishOptionTexts>, std::string> ParsePublish(const Json& json) {
    const auto found = json.find("publish");
    if (found == json.end() || found->is_null()) {
        // A success that holds nothing: the outer Expected tells whether the reading went well,
        // the inner optional whether options were remembered.
        return std::optional<publish::PublishOptionTexts>();
    }
    if (!found->is_object()) {
        return std::string(TEXT_BENCH_PUBLISH_NOT_OPTIONS);
    }
    publish::PublishOptionTexts texts;
    for (const auto& [key, text] : PUBLISH_KEYS) {
        const auto value = found->find(key);
        // A missing key counts as null and leaves that option unset.
        if (value == found->end() || value->is_null()) {
            continue;
        }
        if (!value->is_string()) {
            return std::string(TEXT_BENCH_PUBLISH_NOT_OPTIONS);
        }
        texts.*text = OriginalBytes(value->get_ref<const std::string&>());
    }
    // Called only for its verdict; the line it makes is dropped. The station is left out here and
    // checked by itself in ParseStation.
    if (const auto line = MakeWindowLine(std::nullopt, texts); !line) {
        return line.error();
    }
    return std::optional(std::move(texts));
}

Expected<std::optional<std::string>, std::string> ParseStation(const Json& json) {
    const auto found = json.find("station");
    if (found == json.end() || found->is_null()) {
        return std::optional<std::string>();
    }
    if (!found->is_string()) {
        return std::string(TEXT_BENCH_STATION_NOT_TEXT);
    }
    const std::string station = OriginalBytes(found->get_ref<const std::string&>());
    if (const auto line = MakeWindowLine(station, std::nullopt); !line) {
        return line.error();
    }
    return std::optional(station);
}

// No options at all give null, while options with none set give an object of six nulls, so the two
// stay apart in the file.
Json PublishJson(const std::optional<publish::PublishOptionTexts>& texts) {
    if (!texts) {
        return nullptr;
    }
    Json json = Json::object();
    for (const auto& [key, text] : PUBLISH_KEYS) {
        const std::optional<std::string>& value = (*texts).*text;
        json[key] = value ? Json(*value) : Json(nullptr);
    }
    return json;
}

}  // namespace

Expected<BenchSettings, std::string> ParseBenchSettings(std::string_view text) {
    // The false turns exceptions off: text that is not JSON comes back as a discarded value,
    // tested next.
    const Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded()) {
        return std::string(TEXT_BENCH_NOT_JSON);
    }
    // The exact count keeps the indexing below in range. "ports" must be there, if only as null;
    // "publish" and "station" may be missing.
    if (!json.is_object() || !json.contains("slots") || !json["slots"].is_array() ||
        json["slots"].size() != MAX_SLOTS || !json.contains("ports")) {
        return std::string(TEXT_BENCH_NOT_SLOTS_AND_PORTS);
    }
    BenchSettings settings;
    // Slots keep their places: the third entry fills the third slot, and a null entry leaves it
    // empty. Returning at a bad one drops settings, so no half-read bench gets out.
    for (std::size_t slot = 0; slot < MAX_SLOTS; ++slot) {
        auto parsed = ParseSlot(json["slots"][slot]);
        if (!parsed) {
            return parsed.error();
        }
        settings.imageSlots[slot] = std::move(parsed).value();
    }
    // Null leaves the ports unset; an empty string does not count as null and goes to
    // WindowPortList like other text.
    if (const Json& ports = json["ports"]; !ports.is_null()) {
        if (!ports.is_string()) {
            return std::string(TEXT_BENCH_PORTS_NOT_TEXT);
        }
        auto parsed = WindowPortList(ports.get_ref<const std::string&>());
        if (!parsed) {
            return parsed.error();
        }
        settings.ports = std::move(parsed).value();
    }
    auto publishing = ParsePublish(json);
    if (!publishing) {
        return publishing.error();
    }
    settings.publish = std::move(publishing).value();
    auto station = ParseStation(json);
    if (!station) {
        return station.error();
    }
    settings.station = std::move(station).value();
    return settings;
}

// The four keys are written whether set or not, so the ones ParseBenchSettings insists on are
// there at the next start.
std::string BenchSettingsText(const BenchSettings& settings) {
    // Made an array from the start, since a default Json is null.
    Json slotList = Json::array();
    for (const RememberedSlot& slot : settings.imageSlots) {
        slotList.push_back(SlotJson(slot));
    }
    const Json json = {{"slots", slotList},
                       {"ports", settings.ports ? Json(settings.ports->Text()) : Json(nullptr)},
                       {"publish", PublishJson(settings.publish)},
                       {"station", settings.station ? Json(*settings.station) : Json(nullptr)}};
    return report::JsonText(json, 2) + "\n";
}

}  // namespace kestrel

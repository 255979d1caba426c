// The fold of the broker's messages into the line: places, statuses and unit records, repeats
// dropped, counts, and limits that hold whatever the broker carries.
#include "lineview/line_model.h"

#include <gtest/gtest.h>

#include "lineview/line_limits.h"
#include "lineview/utc_time.h"

namespace kestrel::lineview {
namespace {

// Folds routed payloads into a LineModel and reads back its station cards, its failures and its
// stations. Apply tells what changed, with NONE for a message that was dropped, and each later
// message builds on the places, counts and seen unit ids left by the earlier ones, so the order of
// the calls matters. The time is passed in and fixed here, which gives the last-hour window an
// exact edge at 11:30.
const Clock::time_point NOW = *ParseUtcTime("2027-03-01T12:30:00.000Z");

// The failure is null for a pass and a text otherwise. The default end is one minute before NOW,
// so a unit falls in the last hour unless a test gives another time.
std::string UnitRecord(const std::string& unitId, bool ok, const std::string& place = "A1",
                       const std::string& endedAt = "2027-03-01T12:29:00.000Z") {
    nlohmann::json record = {
        {"unit", 1},
        {"unitId", unitId},
        {"runId", "run-1"},
        {"station", "bench-1"},
        {"place", place},
        {"port", "1-1.2"},
        {"serial", "SN-" + unitId},
        {"ok", ok},
        {"failure", ok ? nlohmann::json(nullptr) : nlohmann::json("Flash Program Error !")},
        {"endedAt", endedAt}};
    return record.dump();
}

// The route of a unit has no place, so the place that its count goes to comes from the payload.
const TopicRoute UNIT{TopicKind::UNIT, "bench-1", ""};
const TopicRoute STATUS{TopicKind::STATUS, "bench-1", ""};
TopicRoute Place(const std::string& place) {
    return {TopicKind::PLACE, "bench-1", place};
}

TEST(LineModelTest, PlacesStatusAndUnitsFoldIntoTheStationsCard) {
    LineModel line;
    EXPECT_EQ(line.Apply(STATUS,
                         R"({"state":"online","station":"bench-1","program":"kestrel-cli",)"
                         R"("version":"0.21","since":"2027-03-01T08:00:00.000Z"})",
                         NOW)
                  .kind,
              LineChange::Kind::STATION);
    // A percent of 250 is out of range and must come back as 100. The times x and y cannot be
    // parsed, yet they do not make the message fail.
    const LineChange placed = line.Apply(
        Place("A1"),
        R"({"station":"bench-1","place":"A1","port":"1-1.2","state":"writing","text":"Send File)"
        R"( Name : NK.bin","percent":250,"unitId":"u9","serial":"SN-9","updatedAt":"x",)"
        R"("last":{"unitId":"u8","ok":false,"failure":"Reply Timeout !","endedAt":"y"}})",
        NOW);
    EXPECT_EQ(placed.kind, LineChange::Kind::PLACE);
    EXPECT_EQ(placed.place, "A1");
    // The records name A1, so each counts on the station and again on that place's tile.
    for (const auto& [unitId, ok] : {std::pair{"u1", true}, {"u2", true}, {"u3", false}}) {
        line.Apply(UNIT, UnitRecord(unitId, ok), NOW);
    }
    const nlohmann::ordered_json card = line.StationJson("bench-1", NOW);
    EXPECT_EQ(card["status"]["state"], "online");
    EXPECT_EQ(card["status"]["since"], "2027-03-01T08:00:00.000Z");
    EXPECT_EQ(card["unitsLastHour"], 3);
    EXPECT_EQ(card["passes"], 2);
    EXPECT_EQ(card["failures"], 1);
    // The yield is passes over all counted units: 2 / (2 + 1).
    EXPECT_DOUBLE_EQ(card["yield"].get<double>(), 2.0 / 3.0);
    ASSERT_EQ(card["places"].size(), 1u);
    const auto& tile = card["places"][0];
    EXPECT_EQ(tile["state"], "writing");
    EXPECT_EQ(tile["percent"], 100.0);
    EXPECT_EQ(tile["serial"], "SN-9");
    // This is u8 from the place's own message. The unit records folded in afterwards do not
    // replace it, or the failure would read as u3's flash error.
    EXPECT_EQ(tile["last"]["ok"], false);
    EXPECT_EQ(tile["last"]["failure"], "Reply Timeout !");
    EXPECT_EQ(tile["passes"], 2);
    EXPECT_EQ(tile["failures"], 1);
    const nlohmann::ordered_json failures = line.FailuresJson();
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0]["serial"], "SN-u3");
    EXPECT_EQ(failures[0]["place"], "A1");
    EXPECT_EQ(failures[0]["failure"], "Flash Program Error !");
}

TEST(LineModelTest, ARepeatedUnitIdCountsOnceAndChangesNothing) {
    LineModel line;
    EXPECT_TRUE(line.Apply(UNIT, UnitRecord("u1", false), NOW).failures);
    // MQTT at QoS 1 may deliver a message twice, so a unit is known by its id and the second copy
    // must leave both the counts and the failure list alone.
    const LineChange repeat = line.Apply(UNIT, UnitRecord("u1", false), NOW);
    EXPECT_EQ(repeat.kind, LineChange::Kind::NONE);
    EXPECT_EQ(line.StationJson("bench-1", NOW)["failures"], 1);
    EXPECT_EQ(line.FailuresJson().size(), 1u);
}

TEST(LineModelTest, WhatIsNoMessageOfABenchChangesNothing) {
    const struct {
        const char* name;
        TopicRoute route;
        std::string payload;
    } cases[] = {
        {"not JSON", UNIT, "{not json"},
        {"an array", UNIT, "[1,2]"},
        {"a record without ok", UNIT, R"({"unitId":"u1","station":"bench-1"})"},
        {"no station anywhere", TopicRoute{TopicKind::UNIT, "", ""}, R"({"ok":true})"},
        {"a place without a name", Place(""), R"({"state":"ready"})"},
        {"too large", UNIT, std::string(MAX_PAYLOAD_BYTES + 1, ' ')},
        {"an empty unit", UNIT, ""},
    };
    for (const auto& each : cases) {
        // A new model for each case, so that a station made by one payload cannot be blamed on the
        // next.
        LineModel line;
        EXPECT_EQ(line.Apply(each.route, each.payload, NOW).kind, LineChange::Kind::NONE)
            << each.name;
        // Most routes here name bench-1, so this also shows that a refused payload leaves no empty
        // station behind.
        EXPECT_TRUE(line.Stations().empty()) << each.name;
    }
}

TEST(LineModelTest, TheStationComesFromThePayloadElseFromTheTopic) {
    LineModel line;
    // This payload names no station and falls back to the topic's level; the next one names own,
    // which wins over the same topic.
    line.Apply({TopicKind::STATUS, "from-topic", ""}, R"({"state":"offline"})", NOW);
    line.Apply({TopicKind::STATUS, "from-topic", ""}, R"({"state":"online","station":"own"})", NOW);
    EXPECT_EQ(line.Stations().count("from-topic"), 1u);
    EXPECT_EQ(line.Stations().count("own"), 1u);
}

TEST(LineModelTest, AClearedRetainedPlaceGoesAndKeepsOnlyItsCounts) {
    LineModel line;
    line.Apply(Place("A1"), R"({"station":"bench-1","state":"ok"})", NOW);
    line.Apply(Place("A2"), R"({"station":"bench-1","state":"failed"})", NOW);
    line.Apply(UNIT, UnitRecord("u1", true, "A2"), NOW);
    // An empty payload is how MQTT clears a retained message, so it means that the place is gone,
    // not that the message is broken.
    line.Apply(Place("A1"), "", NOW);
    line.Apply(Place("A2"), "", NOW);
    const auto& places = line.Stations().at("bench-1").places;
    // A1 had no counts and is removed outright. A2 stays with an empty state, because removing it
    // would lose its one pass.
    ASSERT_EQ(places.size(), 1u);
    EXPECT_EQ(places.at("A2").state, "");
    EXPECT_EQ(places.at("A2").passes, 1u);
    line.Apply(STATUS, R"({"state":"online"})", NOW);
    line.Apply(STATUS, "", NOW);
    // Only the status is cleared; the station stays, or at() would throw.
    EXPECT_FALSE(line.Stations().at("bench-1").status);
}

TEST(LineModelTest, UnitsPerHourCountTheLastHourByEachUnitsEnd) {
    LineModel line;
    // The window opens at 11:30, so an end at 11:29 is just outside it and the next one, at 11:31,
    // is just inside.
    line.Apply(UNIT, UnitRecord("old", true, "A1", "2027-03-01T11:29:00.000Z"), NOW);
    line.Apply(UNIT, UnitRecord("in", true, "A1", "2027-03-01T11:31:00.000Z"), NOW);
    // An end after NOW, or one that cannot be parsed as below, still counts as a unit of this
    // hour, which makes three with the one from 11:31.
    line.Apply(UNIT, UnitRecord("future", true, "A1", "2027-03-01T13:00:00.000Z"), NOW);
    line.Apply(UNIT, UnitRecord("no time", true, "A1", "soon"), NOW);
    EXPECT_EQ(line.StationJson("bench-1", NOW)["unitsLastHour"], 3);
    // Recount names just the stations whose hourly count has changed, and nothing has left the
    // window yet.
    EXPECT_TRUE(line.Recount(NOW).empty());
    // At 12:32 the window opens at 11:32, so the unit from 11:31 drops out and the count goes from
    // 3 to 2.
    const Clock::time_point later = NOW + std::chrono::minutes(2);
    EXPECT_EQ(line.Recount(later), std::vector<std::string>{"bench-1"});
    EXPECT_EQ(line.StationJson("bench-1", later)["unitsLastHour"], 2);
    EXPECT_TRUE(line.Recount(later).empty());
    // StationJson counts for the time it is given, with no Recount in between. By then the units
    // with a future or unreadable end have aged out as well, so neither counts for ever.
    EXPECT_EQ(line.StationJson("bench-1", NOW + std::chrono::hours(2))["unitsLastHour"], 0);
}

TEST(LineModelTest, WhatItKeepsIsBoundedWhateverTheBrokerCarries) {
    LineModel stations;
    for (std::size_t station = 0; station < MAX_STATIONS + 10; ++station) {
        stations.Apply({TopicKind::STATUS, "s" + std::to_string(station), ""},
                       R"({"state":"online"})", NOW);
    }
    EXPECT_EQ(stations.Stations().size(), MAX_STATIONS);
    LineModel line;
    for (std::size_t place = 0; place < MAX_PLACES_PER_STATION + 10; ++place) {
        line.Apply(Place("P" + std::to_string(place)), R"({"state":"ready"})", NOW);
        // A unit can bring in a place too, so both ways of adding one are mixed here and must
        // share the same limit.
        line.Apply(UNIT, UnitRecord("p" + std::to_string(place), true, "Q" + std::to_string(place)),
                   NOW);
    }
    EXPECT_EQ(line.Stations().at("bench-1").places.size(), MAX_PLACES_PER_STATION);
    // More ids than the model remembers, so that the first ones, u0 among them, are pushed out.
    const std::size_t units = SEEN_UNIT_IDS + 100;
    for (std::size_t unit = 0; unit < units; ++unit) {
        line.Apply(UNIT, UnitRecord("u" + std::to_string(unit), unit % 2 == 0), NOW);
    }
    EXPECT_EQ(line.SeenUnitIds(), SEEN_UNIT_IDS);
    EXPECT_EQ(line.Failures().size(), LAST_FAILURES);
    // Failures are kept newest first. Odd numbers fail, so this holds as long as units is even and
    // the last unit is a failure.
    EXPECT_EQ(line.Failures().front().unitId, "u" + std::to_string(units - 1));
    // The oldest ids are forgotten, the newest still dropped as repeats.
    EXPECT_EQ(line.Apply(UNIT, UnitRecord("u" + std::to_string(units - 1), true), NOW).kind,
              LineChange::Kind::NONE);
    EXPECT_EQ(line.Apply(UNIT, UnitRecord("u0", true), NOW).kind, LineChange::Kind::STATION);
    const std::string longName(MAX_NAME_BYTES + 50, 'x');
    // P0 came before the limit was reached, so it can still be updated although the station takes
    // no new places.
    line.Apply(Place("P0"), R"({"state":"failed","serial":")" + longName + "\"}", NOW);
    EXPECT_EQ(line.Stations().at("bench-1").places.at("P0").serial.size(), MAX_NAME_BYTES);
}

TEST(LineModelTest, ATextIsCutBeforeAUtf8CharacterThatWouldNotFitWhole) {
    LineModel line;
    // One byte below the limit, then a character of three bytes. A plain cut at the limit would
    // keep its first byte alone, which is invalid UTF-8 and would make the JSON library throw when
    // the text is dumped.
    std::string serial(MAX_NAME_BYTES - 1, 'x');
    serial += "한";
    line.Apply(Place("A1"), nlohmann::json{{"serial", serial}, {"state", "ok"}}.dump(), NOW);
    EXPECT_EQ(line.Stations().at("bench-1").places.at("A1").serial,
              std::string(MAX_NAME_BYTES - 1, 'x'));
}

}  // namespace
}  // namespace kestrel::lineview

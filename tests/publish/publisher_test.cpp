// The publisher against a real broker, through the outages a line meets: every record reaches a
// subscriber at least once and in order, the run never waits, and nothing is lost on a restart.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

#include "publish/outbox.h"
#include "publish/publisher.h"
#include "publish/record_ids.h"
#include "tests/publish/test_broker.h"
#include "tests/support/wait_until.h"

namespace kestrel::publish {
namespace {

using testing::TestBroker;
using testing::TestSubscriber;
using testing::WaitUntil;

constexpr const char* STATION = "bench-7";
const std::string ROOT = std::string("kestrel/") + STATION;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The outbox's lines that are records, without their line ends.
std::vector<std::string> OutboxRecords(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadAll(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '{') {
            lines.push_back(line);
        }
    }
    return lines;
}

class Newsroom {
public:
    Publisher::NewsCallback Callback() {
        return [this](const PublisherNews& news) {
            std::lock_guard lock(m_mutex);
            m_news.push_back(news);
        };
    }
    std::vector<PublisherNews> News() const {
        std::lock_guard lock(m_mutex);
        return m_news;
    }
    std::size_t Count(PublisherNews::Kind kind) const {
        std::size_t count = 0;
        for (const PublisherNews& news : News()) {
            count += news.kind == kind ? 1 : 0;
        }
        return count;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<PublisherNews> m_news;
};

PublisherSetup SetupFor(const std::string& url, std::optional<std::string> user = std::nullopt,
                        std::optional<std::string> password = std::nullopt) {
    PublisherSetup setup;
    PublishOptionTexts texts;
    texts.url = url;
    auto settings = ParsePublishOptions(texts);
    setup.settings = **settings;
    setup.settings.user = std::move(user);
    setup.station = STATION;
    setup.program = "kestrel-cli";
    setup.password = std::move(password);
    return setup;
}

std::unique_ptr<Publisher> StartOn(const std::string& outboxPath, PublisherSetup setup,
                                   Newsroom& newsroom) {
    auto outbox = Outbox::Open(outboxPath);
    EXPECT_TRUE(outbox) << outbox.error();
    auto publisher = Publisher::Start(std::move(setup), std::move(*outbox), newsroom.Callback());
    EXPECT_TRUE(publisher) << publisher.error();
    return std::move(*publisher);
}

nlohmann::ordered_json Record(int unit) {
    nlohmann::ordered_json record;
    record["unit"] = unit;
    record["result"] = "ok";
    AddRecordIds(record, NewUnitId(), "run-1");
    return record;
}

// Appends the units [first, last) from another thread, so that a run that waited for the
// broker would fail the deadline instead of hanging the test.
void AppendUnits(Publisher& publisher, int first, int last) {
    auto appended = std::async(std::launch::async, [&publisher, first, last] {
        for (int unit = first; unit < last; ++unit) {
            EXPECT_EQ(publisher.AppendRecord(Record(unit)), std::nullopt);
            PlaceState place{
                "1-1.2", "1", PLACE_WRITING, "Writing", unit, "u", "S" + std::to_string(unit),
                "t",     {}};
            publisher.OfferPlace(place);
        }
    });
    ASSERT_TRUE(WaitUntil([&appended] {
        return appended.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
}

// Every record of the outbox received, the first time of each in the outbox's order.
void ExpectDeliveredInOrder(const std::vector<std::string>& records,
                            const std::vector<std::string>& received) {
    std::vector<std::string> firsts;
    std::set<std::string> seen;
    for (const std::string& payload : received) {
        if (seen.insert(payload).second) {
            firsts.push_back(payload);
        }
    }
    EXPECT_EQ(firsts, records);
}

struct BrokerScript {
    const char* name;
    bool upAtStart;
    // Done after the first half of the units, and after the second.
    std::function<void(TestBroker&)> middle;
    std::function<void(TestBroker&)> after;
    bool exactlyOnce;
    // Outages the broker showed the publisher (a stopped broker is not one before the
    // keep-alive runs out).
    std::size_t outages;
};

TEST(PublisherTest, EveryRecordReachesTheBrokerThroughEachOutage) {
    const auto nothing = [](TestBroker&) {};
    const BrokerScript scripts[] = {
        {"broker up", true, nothing, nothing, true, 0},
        {"broker down at start, started after some units", false,
         [](TestBroker& broker) { broker.Start(); }, nothing, false, 1},
        {"broker killed mid-line and restarted", true, [](TestBroker& broker) { broker.Kill(); },
         [](TestBroker& broker) { broker.Start(); }, false, 1},
        {"broker stopped and continued", true, [](TestBroker& broker) { broker.Stop(); },
         [](TestBroker& broker) { broker.Continue(); }, false, 0},
    };
    constexpr int UNITS = 20;
    for (const BrokerScript& script : scripts) {
        SCOPED_TRACE(script.name);
        TestBroker broker;
        std::optional<TestSubscriber> subscriber;
        const auto subscribe = [&] {
            subscriber.emplace(broker, ROOT + "/#");
            ASSERT_TRUE(subscriber->WaitSubscribed());
        };
        if (script.upAtStart) {
            broker.Start();
            subscribe();
        }
        Newsroom newsroom;
        const std::string outboxPath = broker.Folder().PathOf("units.jsonl");
        auto publisher = StartOn(outboxPath, SetupFor(broker.Url()), newsroom);
        AppendUnits(*publisher, 0, UNITS / 2);
        // A broker killed while it passes messages on loses what it acknowledged and did not
        // pass on yet; that loss is the broker's, so the line is killed between its units.
        if (subscriber) {
            ASSERT_TRUE(WaitUntil(
                [&] { return subscriber->PayloadsOn(ROOT + "/unit").size() >= UNITS / 2; }));
        }
        script.middle(broker);
        if (!subscriber) {
            subscribe();
        }
        AppendUnits(*publisher, UNITS / 2, UNITS);
        script.after(broker);

        const std::vector<std::string> records = OutboxRecords(outboxPath);
        ASSERT_EQ(records.size(), static_cast<std::size_t>(UNITS));
        ASSERT_TRUE(WaitUntil([&] {
            std::set<std::string> got;
            for (const std::string& payload : subscriber->PayloadsOn(ROOT + "/unit")) {
                got.insert(payload);
            }
            return got.size() == records.size();
        }));
        EXPECT_EQ(publisher->Linger(5.0), 0U);
        const std::vector<std::string> received = subscriber->PayloadsOn(ROOT + "/unit");
        ExpectDeliveredInOrder(records, received);
        if (script.exactlyOnce) {
            EXPECT_EQ(received.size(), records.size());
        }
        EXPECT_EQ(ReadAll(outboxPath + ".delivered"),
                  std::to_string(ReadAll(outboxPath).size()) + "\n");
        // Said once per outage, and its end once.
        EXPECT_EQ(newsroom.Count(PublisherNews::Kind::RECORDS_KEPT), script.outages);
        EXPECT_EQ(newsroom.Count(PublisherNews::Kind::BROKER_BACK), script.outages);

        // A view that comes late sees the last place state and the bench's status.
        TestSubscriber late(broker, ROOT + "/#");
        ASSERT_TRUE(late.WaitSubscribed());
        ASSERT_TRUE(WaitUntil([&] {
            return !late.PayloadsOn(ROOT + "/status").empty() &&
                   !late.PayloadsOn(ROOT + "/place/1-1.2").empty();
        }));
        const auto place = nlohmann::json::parse(late.PayloadsOn(ROOT + "/place/1-1.2").back());
        EXPECT_EQ(place["station"], STATION);
        EXPECT_EQ(place["percent"], UNITS - 1);
        EXPECT_EQ(place["serial"], "S" + std::to_string(UNITS - 1));
        EXPECT_TRUE(place["last"].is_null());
        const auto status = nlohmann::json::parse(late.PayloadsOn(ROOT + "/status").back());
        EXPECT_EQ(status["state"], "offline");
        EXPECT_EQ(status["program"], "kestrel-cli");
    }
}

}  // namespace
}  // namespace kestrel::publish

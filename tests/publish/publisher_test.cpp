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

// Drives a Publisher against a mosquitto process and compares the record lines in the outbox file,
// the payloads a subscriber collected and the news the publisher gave. A test starts the publisher
// on an outbox in the broker's folder, appends records and polls with WaitUntil, since delivery
// goes on in the background. The outbox and its ".delivered" mark are what outlives a Publisher,
// so the restart tests end one publisher and start another on the same path. Broker and Newsroom
// are declared before the publisher and therefore outlive it.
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
        // Every line that begins with '{' counts, even one cut short, so this fits outboxes whose
        // records are whole. The torn-line test compares unit numbers instead.
        if (!line.empty() && line.front() == '{') {
            lines.push_back(line);
        }
    }
    return lines;
}

// Collects the publisher's news under a lock, so that the callback may run on another thread than
// the one that reads. The callback holds this object's address, so a Newsroom must outlive the
// publisher it is given to.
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
    // Takes no lock of its own: News() locks and returns a copy, and locking the same std::mutex
    // around that call would deadlock.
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

// The user name goes into the settings, while the password stays beside them in the setup. The
// double dereference unwraps two layers without a check, so url must be one that
// ParsePublishOptions accepts.
PublisherSetup SetupFor(const std::string& url, std::optional<std::string> user = std::nullopt,
                        std::optional<std::string> password = std::nullopt) {
    PublisherSetup setup;
    PublishOptionTexts texts;
    texts.url = url;
    auto settings = ParsePublishOptions(texts);
    setup.settings = **settings;
    // Set after the parsed settings are assigned, because that assignment replaces the whole
    // object and would wipe the user again.
    setup.settings.user = std::move(user);
    setup.station = STATION;
    setup.program = "kestrel-cli";
    setup.password = std::move(password);
    return setup;
}

// Moves the outbox into the publisher and hands the publisher to the caller. EXPECT is used
// because the ASSERT macros return without a value and cannot stand in a function that returns
// one.
std::unique_ptr<Publisher> StartOn(const std::string& outboxPath, PublisherSetup setup,
                                   Newsroom& newsroom) {
    auto outbox = Outbox::Open(outboxPath);
    EXPECT_TRUE(outbox) << outbox.error();
    auto publisher = Publisher::Start(std::move(setup), std::move(*outbox), newsroom.Callback());
    EXPECT_TRUE(publisher) << publisher.error();
    return std::move(*publisher);
}

// The unit number makes the payloads within a test distinct. Counting them in a set and dropping
// repeats by comparing whole payloads both rely on that.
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
    // The launch policy matters: a deferred task would never report ready to the zero-second polls
    // below, and the deadline would pass without a unit appended.
    auto appended = std::async(std::launch::async, [&publisher, first, last] {
        for (int unit = first; unit < last; ++unit) {
            EXPECT_EQ(publisher.AppendRecord(Record(unit)), std::nullopt);
            // The unit number doubles as the percentage and as the serial's suffix, so the last
            // state offered can be recognised: after units 0 to 19 it is 19 percent and "S19".
            PlaceState place{
                "1-1.2", "1", PLACE_WRITING, "Writing", unit, "u", "S" + std::to_string(unit),
                "t",     {}};
            publisher.OfferPlace(place);
        }
    });
    // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
    ASSERT_TRUE(WaitUntil([&appended] {
        return appended.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    }));
}

// One row of the outage table. The two steps receive the broker, so a row can start, kill, freeze
// or resume it while the rest of the test stays the same for all rows.
struct BrokerScript {
    const char* name;
    bool upAtStart;
    // Done after the first half of the units, and after the second.
    std::function<void(TestBroker&)> middle;
    std::function<void(TestBroker&)> after;
    // Where false, repeats are allowed and removed before the comparison; where true, the number
    // of deliveries must also equal the number of records.
    bool exactlyOnce;
    // Outages the broker showed the publisher (a stopped broker is not one before the
    // keep-alive runs out).
    std::size_t outages;
};

// Appends units 0 to 9, runs the middle step, appends 10 to 19 and runs the after step. In the
// kill row the second half is thus written while no broker runs, and in the stop row while the
// broker is frozen with its connections still open.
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
        // Optional because subscribing needs a running broker, which one row gets only in its
        // middle step. It is declared after the broker, so it is destroyed first.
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
        // Only the row that begins without a broker gets here unsubscribed; its middle step has
        // just started one.
        if (!subscriber) {
            subscribe();
        }
        AppendUnits(*publisher, UNITS / 2, UNITS);
        script.after(broker);

        const std::vector<std::string> records = OutboxRecords(outboxPath);
        ASSERT_EQ(records.size(), static_cast<std::size_t>(UNITS));
        // Counts distinct payloads, so a repeat cannot stand in for a missing record: 20
        // deliveries with one repeat give 19 and the wait goes on.
        ASSERT_TRUE(WaitUntil([&] {
            std::set<std::string> got;
            for (const std::string& payload : subscriber->PayloadsOn(ROOT + "/unit")) {
                got.insert(payload);
            }
            return got.size() == records.size();
        }));
        // Linger returns how many records are still undelivered. Zero is required before the mark
        // is compared with the outbox's full size.
        EXPECT_EQ(publisher->Linger(5.0), 0U);
        const std::vector<std::string> received = subscriber->PayloadsOn(ROOT + "/unit");
        EXPECT_EQ(testing::FirstDeliveries(received), records);
        if (script.exactlyOnce) {
            EXPECT_EQ(received.size(), records.size());
        }
        // The mark is a byte offset into the outbox, written in decimal with a line end: for a
        // fully delivered outbox of 1500 bytes it reads "1500".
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
        // The publisher object still exists here, so the bench must already read as offline once
        // Linger has returned, not only after destruction.
        const auto status = nlohmann::json::parse(late.PayloadsOn(ROOT + "/status").back());
        EXPECT_EQ(status["state"], "offline");
        EXPECT_EQ(status["program"], "kestrel-cli");
    }
}

}  // namespace
}  // namespace kestrel::publish

namespace kestrel::publish {
namespace {

// The broker object has its port from construction but is not started, so the first publisher has
// a valid address with nothing behind it. The inner block destroys that publisher before the
// second opens the same outbox.
TEST(PublisherTest, RecordsLeftUndeliveredGoFirstAtTheNextStart) {
    TestBroker broker;
    Newsroom newsroom;
    const std::string outboxPath = broker.Folder().PathOf("units.jsonl");
    {
        auto publisher = StartOn(outboxPath, SetupFor(broker.Url()), newsroom);
        AppendUnits(*publisher, 0, 3);
        EXPECT_EQ(publisher->Linger(0.0), 3U);
    }
    broker.Start();
    TestSubscriber subscriber(broker, ROOT + "/#");
    ASSERT_TRUE(subscriber.WaitSubscribed());
    auto publisher = StartOn(outboxPath, SetupFor(broker.Url()), newsroom);
    AppendUnits(*publisher, 3, 5);
    const std::vector<std::string> records = OutboxRecords(outboxPath);
    // Waits for at least five so that a repeat ends the wait and then fails the exact comparison
    // below. That comparison also proves the order: units 0 to 2 from the file come before 3 and
    // 4.
    ASSERT_TRUE(WaitUntil([&] { return subscriber.PayloadsOn(ROOT + "/unit").size() >= 5; }));
    EXPECT_EQ(subscriber.PayloadsOn(ROOT + "/unit"), records);
    EXPECT_EQ(publisher->Linger(5.0), 0U);
}

// Prepares the outbox by hand, as an earlier run could have left it. The whole record takes bytes
// 0 to 10 with its line end and the torn one starts at byte 11 with none, so the appended unit 2
// must not be joined to the fragment.
TEST(PublisherTest, AnOutboxWithoutMarkOrWithATornLineSendsOnlyWholeNewRecords) {
    const std::string before = R"({"unit":0})"
                               "\n";
    const std::string torn = R"({"unit":1,"res)";
    struct Case {
        const char* name;
        std::optional<std::string> mark;
        std::vector<int> published;
    };
    const Case cases[] = {
        {"no mark: the records before publishing was asked for stay", std::nullopt, {2}},
        {"a mark at 0: the whole record goes, the torn one never", "0\n", {0, 2}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        TestBroker broker;
        broker.Start();
        const std::string outboxPath = broker.Folder().Write("units.jsonl", before + torn);
        // The mark has to be on disk before the publisher starts. Its absence is a case of its own
        // and differs from a mark at 0: without one, unit 0 is not sent.
        if (each.mark) {
            broker.Folder().Write("units.jsonl.delivered", *each.mark);
        }
        TestSubscriber subscriber(broker, ROOT + "/unit");
        ASSERT_TRUE(subscriber.WaitSubscribed());
        Newsroom newsroom;
        auto publisher = StartOn(outboxPath, SetupFor(broker.Url()), newsroom);
        nlohmann::ordered_json record;
        record["unit"] = 2;
        ASSERT_EQ(publisher->AppendRecord(record), std::nullopt);
        // Zero also shows that the torn line is not counted as a record still waiting.
        EXPECT_EQ(publisher->Linger(5.0), 0U);
        ASSERT_TRUE(WaitUntil(
            [&] { return subscriber.PayloadsOn(ROOT + "/unit").size() == each.published.size(); }));
        std::vector<int> units;
        for (const std::string& payload : subscriber.PayloadsOn(ROOT + "/unit")) {
            // Parsing throws on malformed JSON, so a fragment sent as a record would fail the test
            // here too.
            units.push_back(nlohmann::json::parse(payload)["unit"]);
        }
        EXPECT_EQ(units, each.published);
    }
}

// The subscriber logs in correctly and listens throughout, so the two records it finally gets can
// only have come after the second publisher started with the right password.
TEST(PublisherTest, AWrongPasswordIsSaidOnceAndTheRecordsWaitForTheRightOne) {
    const testing::BrokerLogin login{"line", "s3cret-Passw0rd"};
    TestBroker broker(login);
    broker.Start();
    TestSubscriber subscriber(broker, ROOT + "/unit", login);
    ASSERT_TRUE(subscriber.WaitSubscribed());
    Newsroom newsroom;
    const std::string outboxPath = broker.Folder().PathOf("units.jsonl");
    {
        auto publisher =
            StartOn(outboxPath, SetupFor(broker.Url(), "line", "wrong-Passw0rd"), newsroom);
        AppendUnits(*publisher, 0, 2);
        // Refused again and again, and said once.
        ASSERT_TRUE(WaitUntil([&] {
            const std::string log = ReadAll(broker.Folder().PathOf("mosquitto.log"));
            std::size_t refusals = 0;
            // Counts the refusals in the broker's own log. Searching on from at + 1 steps past the
            // match just found; three matches show that the publisher kept trying before its news
            // is counted.
            for (std::size_t at = log.find("not authorised"); at != std::string::npos;
                 at = log.find("not authorised", at + 1)) {
                ++refusals;
            }
            return refusals >= 3;
        }));
        EXPECT_EQ(publisher->Linger(0.0), 2U);
    }
    // An ASSERT, because the next line reads the first news item and needs the list not to be
    // empty.
    ASSERT_EQ(newsroom.Count(PublisherNews::Kind::RECORDS_KEPT), 1U);
    EXPECT_NE(newsroom.News()[0].detail.find("refused"), std::string::npos);
    // Nothing is appended to this publisher: both records come from the outbox the first one left.
    auto publisher = StartOn(outboxPath, SetupFor(broker.Url(), "line", login.password), newsroom);
    ASSERT_TRUE(WaitUntil([&] { return subscriber.PayloadsOn(ROOT + "/unit").size() == 2; }));
    EXPECT_EQ(subscriber.PayloadsOn(ROOT + "/unit"), OutboxRecords(outboxPath));
    EXPECT_EQ(publisher->Linger(5.0), 0U);

    // The password is in nothing the publisher made: its news, the outbox and its mark.
    for (const PublisherNews& news : newsroom.News()) {
        EXPECT_EQ(NewsLine(news).find(login.password), std::string::npos);
    }
    for (const std::string& path : {outboxPath, outboxPath + ".delivered"}) {
        EXPECT_EQ(ReadAll(path).find(login.password), std::string::npos) << path;
    }
}

// Both certificates are signed by the CA the publisher is given, so in the second case only the
// name differs from the host in the URL. The subscriber uses the plain listener and is not
// affected by the certificate.
TEST(PublisherTest, MqttsVerifiesTheBrokersCertificateAndHostName) {
    struct Case {
        const char* name;
        std::string altName;
        bool delivered;
    };
    const Case cases[] = {
        {"a certificate for the host, from the CA given", "IP:127.0.0.1", true},
        {"a certificate for another host", "DNS:elsewhere.invalid", false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        testing::TempDir certificates;
        const auto made = testing::MakeTestCertificates(certificates, each.altName);
        TestBroker broker(std::nullopt, made);
        broker.Start();
        TestSubscriber subscriber(broker, ROOT + "/unit");
        ASSERT_TRUE(subscriber.WaitSubscribed());
        Newsroom newsroom;
        PublishOptionTexts texts;
        texts.url = "mqtts://127.0.0.1:" + std::to_string(broker.TlsPort());
        texts.caFile = made.ca;
        PublisherSetup setup = SetupFor(*texts.url);
        // Replaces the settings SetupFor parsed from the URL alone with ones that also carry the
        // CA file. A user set by SetupFor would be lost here; this test has none.
        setup.settings = **ParsePublishOptions(texts);
        auto publisher = StartOn(broker.Folder().PathOf("units.jsonl"), std::move(setup), newsroom);
        AppendUnits(*publisher, 0, 1);
        if (each.delivered) {
            ASSERT_TRUE(
                WaitUntil([&] { return subscriber.PayloadsOn(ROOT + "/unit").size() == 1; }));
            EXPECT_EQ(publisher->Linger(5.0), 0U);
        } else {
            // The news marks the moment the connection has failed, which gives the check for an
            // empty subscriber a definite point in time.
            ASSERT_TRUE(
                WaitUntil([&] { return newsroom.Count(PublisherNews::Kind::RECORDS_KEPT) == 1; }));
            EXPECT_EQ(publisher->Linger(0.0), 1U);
            EXPECT_TRUE(subscriber.PayloadsOn(ROOT + "/unit").empty());
        }
    }
}

}  // namespace
}  // namespace kestrel::publish

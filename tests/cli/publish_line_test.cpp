// kestrel-cli publishing to a real mosquitto, with devices from the simulator: every record
// reaches the line at least once and in order through the broker's outages and the bench's own
// restarts, the places and the status are retained right, and the password stays in its file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <set>
#include <sstream>

#include "cli_bench.h"
#include "engine/constants.h"
#include "tests/publish/test_broker.h"
#include "tests/support/done.h"
#include "tests/support/test_bytes.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {
namespace {

using nlohmann::json;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* STATION = "bench-7";
// The topics looked at below hang from this root: "/unit" for the records, "/status" for the bench
// and "/place/" with a port for each place. Subscribing to "/#" under it takes them all in.
const std::string ROOT = std::string("kestrel/") + STATION;
// Counted in standard error to tell how many outages were reported, so it stops before the part
// that names the cause.
constexpr std::string_view RECORDS_KEPT = "warning: records are kept for delivery: ";

// The outbox's record lines, without their line ends.
std::vector<std::string> RecordLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(ReadWholeFile(path));
    for (std::string line; std::getline(in, line);) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

// Counts the hits anywhere in the text, not lines, which is enough for phrases that come at most
// once per line.
std::size_t Occurrences(const std::string& text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Asks whether each record has arrived at least once; order and repeats do not matter here. It is
// the condition to wait on, and the order is compared afterwards with FirstDeliveries. An empty
// list of records counts as received.
bool ReceivedAll(const TestSubscriber& subscriber, const std::vector<std::string>& records) {
    const std::vector<std::string> got = subscriber.PayloadsOn(ROOT + "/unit");
    const std::set<std::string> seen(got.begin(), got.end());
    return std::all_of(records.begin(), records.end(),
                       [&seen](const std::string& record) { return seen.contains(record); });
}

// Runs the command line as a bench on a line, with a broker that each test makes for itself. The
// image and the state folder belong to one test, so an outbox does not carry over into the next.
class PublishLineTest : public CliBench {
protected:
    // XDG_STATE_HOME has to be set before a bench is started, as the child process inherits it. It
    // puts the station's own outbox inside the test's folder instead of the user's home.
    void SetUp() override {
        ::setenv("XDG_STATE_HOME", dir.PathOf("state").c_str(), 1);
        image = WriteImage("a.bin", PatternBytes(CHUNK_SIZE, 3));
    }

    // Units arrive two at a time, each leaving once written, so that a line of n units takes
    // a moment.
    void StartLine() {
        // The simulator goes on bringing units for as long as it lives; the number a run handles
        // is set by the bench's "--count", so one simulator can serve two runs in turn.
        sim::SimulatorOptions options;
        options.count = 2;
        options.arriveEvery = std::chrono::duration<double>(0.1);
        options.leaveAfterDownload = true;
        options.pace = PACE;
        devices = std::make_unique<sim::SimulatedDevices>(root, options);
        ASSERT_TRUE(testing::Done(devices->Started()));
    }

    // The image goes last, after the options of the case. "--count" ends the watch after that many
    // units, and the linger is how long the bench then waits for records still to be delivered:
    // long by default so that an outage can pass, short where delivery cannot succeed.
    std::vector<std::string> WatchArgs(int units, const TestBroker& broker,
                                       const std::vector<std::string>& more,
                                       const std::string& linger = "20") const {
        std::vector<std::string> args = {"--device-root",
                                         root,
                                         "--no-usb",
                                         "--pace",
                                         "0.01",
                                         "--watch",
                                         "--count",
                                         std::to_string(units),
                                         "--station",
                                         STATION,
                                         "--publish",
                                         broker.Url(),
                                         "--publish-linger",
                                         linger};
        args.insert(args.end(), more.begin(), more.end());
        args.push_back(image);
        return args;
    }

    // Where the bench keeps its records when "--json" does not name a file. It follows from the
    // XDG_STATE_HOME set in SetUp and the station's name, so two runs of one test share it.
    std::string StationOutbox() const {
        return dir.PathOf(std::string("state/kestrel/") + STATION + "/outbox.jsonl");
    }

    // One chunk long, so a unit is written quickly and a case of 20 units stays short.
    std::string image;
};

// A broker script: what is done to the broker once the outbox holds a number of records.
struct BrokerStep {
    // A threshold and not an exact number: two units can end close together, so the count may pass
    // it between two looks.
    std::size_t records;
    // A pointer to a member function, so that the table can name the action and the loop can
    // compare it with Kill.
    void (TestBroker::*act)();
};

// One row of the outage test. The steps are carried out in order while the bench runs, so their
// record counts must rise and stay within the number of units; a higher count would be waited for
// in vain.
struct LineCase {
    const char* what;
    // The watch ends after this many units, and the outbox must then hold exactly as many records.
    int units;
    bool upAtStart;
    std::vector<BrokerStep> steps;
    // "--json FILE" (the outbox) or "--json -" (records on standard output, the outbox the
    // station's).
    bool jsonToFile;
    // The most outages that may be reported, not the exact number, since one that begins after the
    // line has ended is not told.
    std::size_t outages;
};

TEST_F(PublishLineTest, EveryRecordOfALineReachesTheBrokerThroughItsOutages) {
    // The case with two restarts has 20 units so that the line is still running when each step
    // comes. The stopped broker is expected to cause 0 reported outages: its process is paused and
    // its connection is not closed, so the bench sees a delay and not a loss.
    const LineCase cases[] = {
        {"broker up, records to a file", 6, true, {}, true, 0},
        {"broker up, records to standard output", 6, true, {}, false, 0},
        {"broker down at start, started after some units",
         6,
         false,
         {{2, &TestBroker::Start}},
         true,
         1},
        {"broker killed and restarted twice",
         20,
         true,
         {{4, &TestBroker::Kill},
          {7, &TestBroker::Start},
          {12, &TestBroker::Kill},
          {15, &TestBroker::Start}},
         true,
         2},
        {"broker stopped and continued",
         6,
         true,
         {{2, &TestBroker::Stop}, {4, &TestBroker::Continue}},
         true,
         0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The simulator's lock on its root is inherited by a broker started while it serves.
        devices.reset();
        TestBroker broker;
        // Its session is on the broker from the start, so that nothing published before the
        // test listens is missed.
        broker.Start();
        TestSubscriber subscriber(broker, ROOT + "/#");
        ASSERT_TRUE(subscriber.WaitSubscribed());
        if (!c.upAtStart) {
            // Killed once its saved state holds the subscription.
            ASSERT_TRUE(WaitUntil([&] {
                return ReadWholeFile(broker.Folder().PathOf("data/mosquitto.db"))
                           .find(ROOT + "/#") != std::string::npos;
            }));
            broker.Kill();
        }
        // With "--json FILE" the outbox lies in the broker's folder and is new for each case. The
        // station's outbox would keep records from one case to the next, so the exact count below
        // relies on a single case using it.
        const std::string outbox =
            c.jsonToFile ? broker.Folder().PathOf("units.jsonl") : StationOutbox();
        StartLine();
        // The bench runs beside the test from here on, so that the steps can act on the broker
        // while units are being written.
        CliProcess cli(WatchArgs(c.units, broker, {"--json", c.jsonToFile ? outbox : "-"}));
        bool up = c.upAtStart;
        for (const BrokerStep& step : c.steps) {
            // The outbox is the test's clock: a step is tied to the records written so far and not
            // to a time, which keeps the script the same on a slow machine.
            ASSERT_TRUE(WaitUntil([&] { return RecordLines(outbox).size() >= step.records; }));
            // A broker killed while it passes a message on loses what it acknowledged; that
            // loss is the broker's, so it is killed once what it took has been passed on.
            if (step.act == &TestBroker::Kill) {
                ASSERT_TRUE(
                    WaitUntil([&] { return ReceivedAll(subscriber, RecordLines(outbox)); }));
            }
            (broker.*step.act)();
            // Stop leaves this true, because a stopped broker still exists and goes on after
            // Continue; only Kill ends it.
            up = step.act != &TestBroker::Kill;
        }
        // Guards the table of cases: a script that ended with the broker down could not have its
        // records delivered, and the waits below would run out without saying why.
        ASSERT_TRUE(up);
        const CliOutcome outcome = cli.Finish();
        ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;

        const std::vector<std::string> records = RecordLines(outbox);
        ASSERT_EQ(records.size(), static_cast<std::size_t>(c.units)) << outcome.err;
        // The bench has ended, but the subscriber may still be taking in messages, so the
        // comparison of the order waits until the records are there.
        ASSERT_TRUE(WaitUntil([&] { return ReceivedAll(subscriber, records); }));
        // Compares first arrivals with the outbox. A record sent again after an outage is allowed,
        // so A, B, B, C matches A, B, C, while A, C, B does not.
        EXPECT_EQ(FirstDeliveries(subscriber.PayloadsOn(ROOT + "/unit")), records);
        if (!c.jsonToFile) {
            std::vector<std::string> printed;
            std::istringstream out(outcome.out);
            for (std::string line; std::getline(out, line);) {
                printed.push_back(line);
            }
            // The same text, byte for byte and in the same order, so a reader of standard output
            // sees what the broker is sent.
            EXPECT_EQ(printed, records) << "standard output holds the outbox's lines";
        }
        std::set<std::string> unitIds;
        std::set<std::string> runIds;
        for (const std::string& line : records) {
            const json record = json::parse(line);
            unitIds.insert(record.at("unitId").get<std::string>());
            runIds.insert(record.at("runId").get<std::string>());
        }
        // As many different ids as records means that no unit was recorded twice under its id; the
        // one run id ties them to this start of the bench.
        EXPECT_EQ(unitIds.size(), records.size());
        EXPECT_EQ(runIds.size(), 1U);
        // Said once per outage and its end once; an outage that begins in the linger, once the
        // line has ended, is not told, so a quick line may say fewer.
        const std::size_t kept = Occurrences(outcome.err, RECORDS_KEPT);
        // An outage that was told must also be told as over, so the two counts agree whatever
        // their number.
        EXPECT_EQ(Occurrences(outcome.err, "is reached again"), kept) << outcome.err;
        EXPECT_LE(kept, c.outages) << outcome.err;
        // With no outage planned both bounds are 0, so none may be told. With two planned, 1 or 2
        // pass: the first must be told, the second may fall into the linger.
        EXPECT_GE(kept, std::min<std::size_t>(c.outages, 1)) << outcome.err;
        EXPECT_THAT(outcome.err,
                    HasSubstr("watch ended: " + std::to_string(c.units) +
                              " units, 0 failed; 0 records wait in " + outbox + " for delivery"));
        // The file beside the outbox holds a byte position as a decimal number and a line end: how
        // far the outbox has been delivered. With everything delivered it equals the outbox's
        // size, so 1800 bytes give "1800".
        EXPECT_EQ(ReadWholeFile(outbox + ".delivered"),
                  std::to_string(ReadWholeFile(outbox).size()) + "\n");

        // A view that comes late sees each place's last state and the bench gone offline.
        TestSubscriber late(broker, ROOT + "/#");
        ASSERT_TRUE(late.WaitSubscribed());
        // The first record's unit is long gone by now, so its place shows what is kept after a
        // device leaves.
        const json first = json::parse(records.front());
        const std::string place = ROOT + "/place/" + first.at("port").get<std::string>();
        // The two topics arrive as separate messages, so both are waited for before either is
        // read; back() on an empty list would be undefined.
        ASSERT_TRUE(WaitUntil([&] {
            return !late.PayloadsOn(ROOT + "/status").empty() && !late.PayloadsOn(place).empty();
        }));
        // This subscriber joined after the bench ended, so what it gets was retained by the
        // broker. "offline" must therefore have replaced the state the bench had while it ran.
        const json status = json::parse(late.PayloadsOn(ROOT + "/status").back());
        EXPECT_EQ(status.at("state"), "offline");
        EXPECT_EQ(status.at("program"), "kestrel-cli");
        const json state = json::parse(late.PayloadsOn(place).back());
        EXPECT_EQ(state.at("station"), STATION);
        EXPECT_EQ(state.at("port"), first.at("port"));
        // Its device left once written: ready, its last unit kept.
        EXPECT_EQ(state.at("state"), "ready");
        // Holds because no later unit came to the first one's port; if ports were used again, the
        // last unit there would be a newer one.
        EXPECT_EQ(state.at("last").at("unitId"), first.at("unitId"));
        EXPECT_EQ(state.at("last").at("ok"), true);
        EXPECT_EQ(state.at("last").at("endedAt"), first.at("endedAt"));
    }
}

// The broker is made but not started, so its address is known while nothing answers there, and the
// first run can deliver nothing.
TEST_F(PublishLineTest, RecordsKeptByAKilledBenchGoFirstWhenItStartsAgain) {
    TestBroker broker;
    const std::string outbox = broker.Folder().PathOf("units.jsonl");
    StartLine();
    {
        CliProcess cli(WatchArgs(3, broker, {"--json", outbox}));
        // Waits until the bench has noticed that the broker is away, so that the kill hits a bench
        // that is keeping records and not one still starting.
        ASSERT_TRUE(cli.WaitForError(std::string(RECORDS_KEPT), std::chrono::seconds(20)));
        ASSERT_TRUE(WaitUntil([&] { return RecordLines(outbox).size() == 3; }));
        // SIGKILL cannot be caught, so the bench gets no chance to save anything: what the next
        // run finds must already have been in the file.
        cli.Signal(SIGKILL);
        // A process ended by a signal is reported as 128 plus its number, so 137 for SIGKILL.
        EXPECT_EQ(cli.Finish().exitStatus, 128 + SIGKILL);
    }
    const std::vector<std::string> kept = RecordLines(outbox);
    broker.Start();
    // Subscribed before the second bench starts, so the kept records cannot pass by before the
    // test listens.
    TestSubscriber subscriber(broker, ROOT + "/#");
    ASSERT_TRUE(subscriber.WaitSubscribed());
    // The same outbox and the same simulator, with 2 more units: 3 kept records and 2 new ones
    // make the 5 expected below.
    CliProcess cli(WatchArgs(2, broker, {"--json", outbox}));
    const CliOutcome outcome = cli.Finish();
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    const std::vector<std::string> records = RecordLines(outbox);
    ASSERT_EQ(records.size(), 5U);
    // The second run adds to the outbox and leaves the earlier lines as they were.
    EXPECT_EQ(std::vector<std::string>(records.begin(), records.begin() + 3), kept);
    ASSERT_TRUE(WaitUntil([&] { return ReceivedAll(subscriber, records); }));
    // The outbox has the old records first, so equality here also means that they were sent before
    // the new ones.
    EXPECT_EQ(FirstDeliveries(subscriber.PayloadsOn(ROOT + "/unit")), records);
    // The first record is from the killed run and the last from the new one; a restart must not go
    // on under the old run's id.
    EXPECT_NE(json::parse(records[0]).at("runId"), json::parse(records[4]).at("runId"));
}

TEST_F(PublishLineTest, AWrongPasswordIsSaidOnceTheRecordsWaitAndThePasswordStaysInItsFile) {
    const std::string password = "s3cret-Of-The-Line";
    TestBroker broker(BrokerLogin{"bench", password});
    broker.Start();
    TestSubscriber subscriber(broker, ROOT + "/#", BrokerLogin{"bench", password});
    ASSERT_TRUE(subscriber.WaitSubscribed());
    // The wrong password contains the right one, so the search at the end of the test finds a leak
    // of either.
    const std::string wrong = dir.Write("wrong.txt", "not-" + password + "\n");
    // The line end is what an editor leaves in such a file. The login has to work all the same, so
    // it must not count as part of the password.
    const std::string right = dir.Write("right.txt", password + "\n");
    ::chmod(wrong.c_str(), 0600);
    ::chmod(right.c_str(), 0600);
    StartLine();
    const auto login = [](const std::string& file) {
        return std::vector<std::string>{"--publish-user", "bench", "--publish-password-file", file};
    };

    // The broker refuses this login however long the bench waits, so the linger is cut to 1 to
    // keep the test short.
    CliProcess refused(WatchArgs(3, broker, login(wrong), "1"));
    const CliOutcome first = refused.Finish();
    // Records that could not be delivered are not a failure of the run: the units were written, so
    // the exit status stays 0.
    ASSERT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(Occurrences(first.err, RECORDS_KEPT), 1U) << first.err;
    EXPECT_THAT(first.err, HasSubstr("3 records wait in " + StationOutbox() + " for delivery"));
    EXPECT_EQ(RecordLines(StationOutbox()).size(), 3U);
    // The subscriber has the right login and was listening throughout, so an empty list means that
    // nothing was published, not that it was missed.
    EXPECT_TRUE(subscriber.PayloadsOn(ROOT + "/unit").empty());

    // No "--json" in either run, so both use the station's outbox: the 3 records waiting there and
    // 1 new unit make 4.
    CliProcess taken(WatchArgs(1, broker, login(right)));
    const CliOutcome second = taken.Finish();
    ASSERT_EQ(second.exitStatus, 0) << second.err;
    const std::vector<std::string> records = RecordLines(StationOutbox());
    ASSERT_EQ(records.size(), 4U);
    ASSERT_TRUE(WaitUntil([&] { return ReceivedAll(subscriber, records); }));
    EXPECT_EQ(FirstDeliveries(subscriber.PayloadsOn(ROOT + "/unit")), records);

    // Covers what a run leaves behind in the open: both output streams of both runs, the outbox
    // and the delivery position beside it.
    for (const std::string& text :
         {first.err, first.out, second.err, second.out, ReadWholeFile(StationOutbox()),
          ReadWholeFile(StationOutbox() + ".delivered")}) {
        EXPECT_THAT(text, Not(HasSubstr(password)));
    }
}

// A plain run without "--watch": the three devices are there from the start, and the outbox is the
// station's because no file is named.
TEST_F(PublishLineTest, ABatchPublishesOneRecordPerDeviceAndItsPlaces) {
    TestBroker broker;
    broker.Start();
    TestSubscriber subscriber(broker, ROOT + "/#");
    ASSERT_TRUE(subscriber.WaitSubscribed());
    StartDevices(3);
    const CliOutcome outcome = Run({"--station", STATION, "--publish", broker.Url(), image});
    ASSERT_EQ(outcome.exitStatus, 0) << outcome.err;
    EXPECT_THAT(outcome.err, HasSubstr("3 of 3 devices OK; 0 records wait in " + StationOutbox()));
    // Read after the bench has ended, so the outbox no longer grows while it is compared.
    const std::vector<std::string> records = RecordLines(StationOutbox());
    ASSERT_EQ(records.size(), 3U);
    ASSERT_TRUE(WaitUntil([&] { return ReceivedAll(subscriber, records); }));
    EXPECT_EQ(FirstDeliveries(subscriber.PayloadsOn(ROOT + "/unit")), records);
    const json report = ReportOf(outcome);
    // The records are expected in the order of the report's devices, so one index serves both.
    for (std::size_t device = 0; device < records.size(); ++device) {
        const json record = json::parse(records[device]);
        // Units count from 1 while the index counts from 0, so device 0 is unit 1.
        EXPECT_EQ(record.at("unit"), device + 1);
        EXPECT_EQ(record.at("port"), report.at("devices").at(device).at("port"));
        EXPECT_EQ(record.at("station"), STATION);
        EXPECT_EQ(record.at("runId"), json::parse(records[0]).at("runId"));
        const std::string place = ROOT + "/place/" + record.at("port").get<std::string>();
        // A place's final state is a message of its own and may come after the unit's record, so
        // having all records is not enough. The empty check comes first because back() needs an
        // element.
        ASSERT_TRUE(WaitUntil([&] {
            const auto states = subscriber.PayloadsOn(place);
            return !states.empty() && json::parse(states.back()).at("state") == "ok";
        })) << place;
        const json state = json::parse(subscriber.PayloadsOn(place).back());
        EXPECT_EQ(state.at("unitId"), record.at("unitId"));
        EXPECT_EQ(state.at("percent"), 100);
        EXPECT_EQ(state.at("text"), "All Files Download Complete");
        EXPECT_EQ(state.at("last").at("ok"), true);
        // It was seen writing before.
        EXPECT_GE(subscriber.PayloadsOn(place).size(), 2U);
    }
}

}  // namespace
}  // namespace kestrel::testing

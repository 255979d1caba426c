// kestrel-lineview as it runs: a real mosquitto, messages published with mosquitto_pub, and the
// service's /state and /events read over HTTP.
#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/stat.h>

#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "tests/lineview/test_process.h"
#include "tests/publish/test_broker.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {
namespace {

// Runs the service against a live broker and compares what it serves over HTTP with what was
// published. State takes one reading of /state, while EventStream gathers /events in the
// background and Saw waits for an event in it. Publishing and folding happen in different
// processes, so a test waits for a condition or an event before it relies on a reading. The
// folder, broker, service and any stream are made in that order and so go in reverse, the stream
// before the service it reads from.
const std::string STATUS_ONLINE =
    R"({"state":"online","station":"bench-1","program":"kestrel-cli","version":"0.21",)"
    R"("since":"2027-03-01T08:00:00.000Z"})";

// The port is built from the place, 1-1.A2 for A2, and the first test looks for exactly that text
// in the stream.
std::string PlaceState(const std::string& place, const std::string& state) {
    return nlohmann::json{{"station", "bench-1"}, {"place", place},    {"port", "1-1." + place},
                          {"state", state},       {"text", "Ready"},   {"percent", nullptr},
                          {"unitId", nullptr},    {"serial", nullptr}, {"updatedAt", nullptr},
                          {"last", nullptr}}
        .dump();
}

// There is no endedAt, so the tests look at passes and failures and leave the hourly count alone.
std::string UnitRecord(const std::string& unitId, bool ok) {
    return nlohmann::json{{"unitId", unitId},
                          {"runId", "run-1"},
                          {"station", "bench-1"},
                          {"place", "A1"},
                          {"serial", "SN-" + unitId},
                          {"ok", ok},
                          {"failure", ok ? nlohmann::json(nullptr) : nlohmann::json("NAK")}}
        .dump();
}

// Null when there is no answer or the status is not 200, so a caller that polls can simply try
// again.
nlohmann::json State(int port) {
    httplib::Client client("127.0.0.1", port);
    const auto response = client.Get("/state");
    if (!response || response->status != 200) {
        return nullptr;
    }
    return nlohmann::json::parse(response->body);
}

// The stream of /events as it comes, read on a thread of its own until the end of the test.
class EventStream {
public:
    explicit EventStream(int port) : m_client("127.0.0.1", port) {
        // Started in the body, when the client, the mutex and the text it uses are all built. Get
        // blocks for as long as the stream is open, hence the thread.
        m_reading = std::thread([this] {
            m_client.Get("/events", [this](const char* data, std::size_t length) {
                std::lock_guard lock(m_mutex);
                m_text.append(data, length);
                // Returning false would make the client cancel the stream.
                return true;
            });
        });
    }
    ~EventStream() {
        // The stop has to come before the join: the stream stays open while the service runs, so
        // Get might not return by itself and the join would hang.
        m_client.stop();
        m_reading.join();
    }
    // Whether an event of kind whose data holds text came before the deadline.
    bool Saw(const std::string& kind, const std::string& text) {
        // Each try searches from the start of the text, so an event that came before the call is
        // found too. Two calls in a row therefore say nothing about the order of their events.
        return WaitUntil([&] {
            std::lock_guard lock(m_mutex);
            // A blank line ends an event, so a tail still on its way is left for the next try.
            // After a find at 40 the search goes on at 42, past both line ends.
            for (std::size_t start = 0, end;
                 (end = m_text.find("\n\n", start)) != std::string::npos; start = end + 2) {
                const std::string event = m_text.substr(start, end - start);
                // The line end after the kind makes it match whole, not as the beginning of a
                // longer kind.
                if (event.starts_with("event: " + kind + "\n") &&
                    event.find(text) != std::string::npos) {
                    return true;
                }
            }
            return false;
        });
    }

private:
    httplib::Client m_client;
    std::mutex m_mutex;
    std::string m_text;
    std::thread m_reading;
};

TEST(LineviewServiceTest, RetainedStatesUnitsAndTheirChangesReachStateAndEvents) {
    TempDir dir;
    TestBroker broker;
    broker.Start();
    // Both are retained and published before the service starts, so it must learn them from the
    // broker when it subscribes.
    ASSERT_TRUE(broker.Publish("kestrel/bench-1/status", STATUS_ONLINE, true));
    ASSERT_TRUE(broker.Publish("kestrel/bench-1/place/A1", PlaceState("A1", "ready"), true));
    TestLineview lineview(dir, broker.Url());
    EXPECT_TRUE(WaitUntil([&] {
        const nlohmann::json state = State(lineview.Port());
        // The is_object test goes first, because indexing a constant null value throws in this
        // library.
        return state.is_object() && state["broker"]["connected"] == true &&
               state["stations"].size() == 1 && state["stations"][0]["places"].size() == 1;
    }));
    // Opened only after /state shows A1, so the first snapshot is sure to hold it.
    EventStream events(lineview.Port());
    ASSERT_TRUE(events.Saw("snapshot", R"("place":"A1")"));
    ASSERT_TRUE(broker.Publish("kestrel/bench-1/place/A2", PlaceState("A2", "writing"), true));
    // The text is compared as written, so the three keys must follow one another in this order.
    EXPECT_TRUE(events.Saw("place", R"("place":"A2","port":"1-1.A2","state":"writing")"));
    // The failed u2 is sent twice but must count once, which leaves two passes and one failure.
    for (const auto& [unitId, ok] :
         {std::pair{"u1", true}, {"u2", false}, {"u2", false}, {"u3", true}}) {
        ASSERT_TRUE(broker.Publish("kestrel/bench-1/unit", UnitRecord(unitId, ok), false));
    }
    EXPECT_TRUE(events.Saw("failures", R"("serial":"SN-u2")"));
    // Two passes are reached only with u3, which is sent after the repeat, so the reading of
    // /state below comes after all four records.
    EXPECT_TRUE(events.Saw("station", R"("passes":2,"failures":1)"));
    const nlohmann::json state = State(lineview.Port());
    EXPECT_EQ(state["stations"][0]["status"]["state"], "online");
    EXPECT_EQ(state["failures"].size(), 1u);
    ASSERT_TRUE(broker.Publish("kestrel/bench-1/status",
                               R"({"state":"offline","station":"bench-1"})", true));
    EXPECT_TRUE(events.Saw("station", R"("status":{"state":"offline")"));
}

TEST(LineviewServiceTest, ItIsReadOnlyAndServesThePage) {
    TempDir dir;
    TestBroker broker;
    broker.Start();
    TestLineview lineview(dir, broker.Url());
    httplib::Client client("127.0.0.1", lineview.Port());
    const auto page = client.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("lineview.js"), std::string::npos);
    EXPECT_EQ(client.Get("/lineview.js")->status, 200);
    EXPECT_EQ(client.Head("/state")->status, 200);
    // A path that climbs out of the page's folder must find nothing.
    EXPECT_EQ(client.Get("/../CMakeLists.txt")->status, 404);
    // The writing methods are refused with 405 even on paths that exist for GET.
    EXPECT_EQ(client.Post("/state", "{}", "application/json")->status, 405);
    EXPECT_EQ(client.Put("/index.html", "x", "text/html")->status, 405);
    EXPECT_EQ(client.Delete("/state")->status, 405);
    EXPECT_EQ(client.Get("/")->get_header_value("X-Content-Type-Options"), "nosniff");
}

TEST(LineviewServiceTest, ABrokerThatComesLaterIsFollowedAndSaidInTheStream) {
    TempDir dir;
    TestBroker broker;
    // The broker has an address but is not running yet; the service must start serving all the
    // same.
    TestLineview lineview(dir, broker.Url());
    EXPECT_EQ(State(lineview.Port())["broker"]["connected"], false);
    EventStream events(lineview.Port());
    ASSERT_TRUE(events.Saw("snapshot", R"("broker":{"connected":false)"));
    broker.Start();
    EXPECT_TRUE(events.Saw("broker", R"("connected":true)"));
    // The first and last positions are equal when the message appears at most once, so repeated
    // attempts to connect do not fill the log. Both are npos if it never appears.
    EXPECT_EQ(lineview.Process().Output().find("cannot be reached"),
              lineview.Process().Output().rfind("cannot be reached"));
}

TEST(LineviewServiceTest, UsageErrorsAndThePasswordFile) {
    TempDir dir;
    const std::string password = dir.Write("password", "sesame\nsecond line\n");
    ::chmod(password.c_str(), 0644);
    TestBroker broker;
    broker.Start();
    TestLineview lineview(dir, broker.Url(), "lineview.log",
                          {"--broker-user", "viewer", "--broker-password-file", password});
    // Mode 0644 lets others read the file, which earns a warning but does not stop the service.
    // The log is read as soon as the service is ready, so the warning must come before the serving
    // line.
    EXPECT_NE(lineview.Process().Output().find("can be read by others"), std::string::npos);
    EXPECT_EQ(lineview.Process().Output().find("sesame"), std::string::npos);
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"--broker", "http://x"},
                                               {"--listen", "127.0.0.1"},
                                               {"--topic-root", "kestrel/#"},
                                               {"--broker-password-file", dir.PathOf("none")},
                                               {"--no-such-option"}}) {
        // The output file is opened for appending, so each case gets its own, such as
        // refused-broker.log for --broker.
        const std::string log = dir.PathOf("refused-" + args[0].substr(2) + ".log");
        TestProcess refused(KESTREL_LINEVIEW_PATH, args, log);
        // A service that started in spite of the bad option would be killed at the deadline and
        // give -1, not 2.
        EXPECT_EQ(refused.WaitForExit(), 2) << args[0];
        EXPECT_TRUE(refused.Output().starts_with("kestrel-lineview: ")) << refused.Output();
    }
}

}  // namespace
}  // namespace kestrel::testing

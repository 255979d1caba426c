// The publisher against a local mosquitto it starts itself: records per second, and each record's
// time from its offer to its arrival at a subscriber (which comes after the broker has it, so it
// bounds the PUBACK from above), median and maximum. Prints one JSON line.
#include <mosquitto.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "bench/local_broker.h"
#include "publish/outbox.h"
#include "publish/publisher.h"

namespace {

using Clock = std::chrono::steady_clock;
// Also the size of both time tables, with the unit numbers 0 to 4999 as their index.
constexpr int RECORDS = 5000;

// Shared between the subscriber's network thread, which fills it, and main, which polls it; the
// mutex covers the other members.
struct Arrivals {
    std::mutex mutex;
    // Full length from the start, so the callback stores by unit number in whatever order the
    // records arrive.
    std::vector<Clock::time_point> at = std::vector<Clock::time_point>(RECORDS);
    int count = 0;
    bool subscribed = false;
};

// Polls every millisecond for up to 60 s, so a time measured through it can be about a millisecond
// too long.
bool Wait(const std::function<bool()>& done) {
    const auto until = Clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

int main() {
    auto broker = kestrel::bench::LocalBroker::Start("publish-bench", false);
    if (!broker) {
        std::fprintf(stderr, "mosquitto did not start\n");
        return 1;
    }
    // A reference into broker, which lives to the end of main. The outbox is kept in this folder
    // too, and goes when the broker's destructor removes it; publisher is declared later and so is
    // destroyed first.
    const std::filesystem::path& folder = broker->Folder();
    const std::uint16_t port = broker->Port();
    mosquitto_lib_init();
    Arrivals arrivals;
    struct mosquitto* subscriber = mosquitto_new("bench-subscriber", true, &arrivals);
    mosquitto_connect_callback_set(subscriber, [](struct mosquitto* client, void*, int) {
        mosquitto_subscribe(client, nullptr, "kestrel/bench/unit", 1);
    });
    mosquitto_subscribe_callback_set(subscriber,
                                     [](struct mosquitto*, void* self, int, int, const int*) {
                                         auto* got = static_cast<Arrivals*>(self);
                                         std::lock_guard lock(got->mutex);
                                         got->subscribed = true;
                                     });
    mosquitto_message_callback_set(
        subscriber, [](struct mosquitto*, void* self, const struct mosquitto_message* message) {
            auto* got = static_cast<Arrivals*>(self);
            // Parsed outside the lock but before the arrival time is taken, so the parsing is part
            // of the measured latency.
            const auto record = nlohmann::json::parse(
                std::string(static_cast<const char*>(message->payload), message->payloadlen));
            std::lock_guard lock(got->mutex);
            got->at[record["unit"].get<int>()] = Clock::now();
            ++got->count;
        });
    mosquitto_reconnect_delay_set(subscriber, 1, 1, false);
    // The broker takes connections a moment after it starts.
    Wait([&] { return mosquitto_connect(subscriber, "127.0.0.1", port, 10) == MOSQ_ERR_SUCCESS; });
    mosquitto_loop_start(subscriber);
    // Waits for the broker's confirmation before the first offer, because a message that is not
    // retained does not reach someone who subscribes after it.
    const bool ready = Wait([&] {
        std::lock_guard lock(arrivals.mutex);
        return arrivals.subscribed;
    });

    kestrel::publish::PublisherSetup setup;
    setup.settings.broker = {false, "127.0.0.1", port};
    // The middle level of the topic subscribed to above.
    setup.station = "bench";
    setup.program = "kestrel_bench_publish";
    auto outbox = kestrel::publish::Outbox::Open((folder / "outbox.jsonl").string());
    auto publisher = kestrel::publish::Publisher::Start(std::move(setup), std::move(*outbox),
                                                        [](const auto&) {});
    std::vector<Clock::time_point> offered(RECORDS);
    const Clock::time_point start = Clock::now();
    for (int unit = 0; unit < RECORDS; ++unit) {
        nlohmann::ordered_json record;
        record["unit"] = unit;
        record["result"] = "ok";
        // Taken just before the call, so the time spent inside AppendRecord counts as well.
        offered[unit] = Clock::now();
        (*publisher)->AppendRecord(record);
    }
    // Without a subscription nothing can arrive, so the wait is skipped and the run ends as not
    // delivered.
    const bool delivered = ready && Wait([&] {
                               std::lock_guard lock(arrivals.mutex);
                               return arrivals.count >= RECORDS;
                           });
    // Taken before Linger, whose wait would otherwise lower the rate. It spans the first offer to
    // the last arrival.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    (*publisher)->Linger(5.0);
    std::vector<double> latencies;
    for (int unit = 0; unit < RECORDS; ++unit) {
        // Meaningful only when all records arrived; otherwise the function returns below before
        // any of these are printed.
        latencies.push_back(
            std::chrono::duration<double, std::milli>(arrivals.at[unit] - offered[unit]).count());
    }
    std::sort(latencies.begin(), latencies.end());
    mosquitto_disconnect(subscriber);
    // Joins the network thread after the disconnect, so no callback runs once the client is
    // destroyed.
    mosquitto_loop_stop(subscriber, false);
    mosquitto_destroy(subscriber);
    if (!delivered) {
        std::fprintf(stderr, "not every record arrived\n");
        return 1;
    }
    // With 5000 sorted latencies the median is the one at index 2500.
    std::printf(
        "{\"records_per_s\": %.0f, \"offer_to_arrival_ms_median\": %.2f, "
        "\"offer_to_arrival_ms_max\": %.2f}\n",
        RECORDS / seconds, latencies[latencies.size() / 2], latencies.back());
    return 0;
}

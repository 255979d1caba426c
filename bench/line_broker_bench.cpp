// How many benches one mosquitto serves: K simulated benches, each a client of its own as a bench's
// publisher is (client id kestrel-<station>, persistent session, QoS 1), publish at a busy line's
// rate: 8 places, each writing, so each place's state every 500 ms (retained) and a unit record
// every 30 s, to a local broker this program starts; one consumer follows kestrel/# as the line
// view does. K is raised step by step until the delivery latency's 99th percentile passes 50 ms
// or the broker's CPU passes 90 % of a core (mosquitto serves on one thread). Loopback only, a
// bounded time per step. Prints each step on standard error and one JSON line at the end.
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <queue>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/local_broker.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr int PLACES = 8;
constexpr milliseconds PLACE_EVERY{500};
constexpr milliseconds UNIT_EVERY{30'000};
constexpr int WORKERS = 4;
constexpr double LATENCY_LIMIT_MS = 50.0;
constexpr double CPU_LIMIT = 0.9;
// Must rise: main keeps the benches of earlier steps and adds the difference, so going from 100 to
// 200 connects 100 more, and a lower count after a higher one would still run with the higher
// number.
constexpr int STEPS[] = {50, 100, 200, 400, 800, 1200, 1600, 2000, 2400, 2800, 3200, 4000};
// A bench's messages a second at that rate.
constexpr double BENCH_RATE = PLACES * (1000.0 / PLACE_EVERY.count() + 1000.0 / UNIT_EVERY.count());
// A step whose load fell short of this share of its rate measured this program, not the broker.
constexpr double LOAD_KEPT = 0.98;
// Each message opens with the time it was handed to the client, fixed width, for the consumer.
constexpr char SENT_FIELD[] = "{\"sentNs\":";
// Twenty digits hold the 19 of the largest 64-bit signed value, so a stamp is never cut.
constexpr int SENT_WIDTH = 20;

// Steady time, comparable here because the sending threads and the consumer's callback live in one
// process; it has no meaning to another machine.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

// Tests done at least once and then about every 5 ms. The limit is looked at only between calls of
// done, so a slow call can overrun it.
bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto until = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > until) {
            return false;
        }
        std::this_thread::sleep_for(milliseconds(5));
    }
    return true;
}

// CPU seconds of a process's threads so far, by the scheduler's nanosecond count.
double CpuSeconds(pid_t pid) {
    // Sums the first number of each thread's schedstat. A thread that has ended is no longer
    // listed, so main takes differences only over a stretch in which the worker and client threads
    // keep running.
    double seconds = 0;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
        std::ifstream schedstat(task.path() / "schedstat");
        // Stays 0 when the file can't be read, so a thread that ends during the walk adds nothing.
        double ns = 0;
        schedstat >> ns;
        seconds += ns / 1e9;
    }
    return seconds;
}

// The body of a message of size bytes with the stamp's room at its start: a place state or a
// unit record, as long as a bench's.
std::string Body(const std::string& fields, std::size_t size) {
    std::string body = std::string(SENT_FIELD) + std::string(SENT_WIDTH, '0') + "," + fields;
    // The 10 is the padding's own frame: 8 characters to open the field and 2 to close it and the
    // object. For the unit record 64 characters stand before it, so 1400 - 64 - 10 = 1326 x are
    // added and the body is exactly 1400 long. When the fields already fill the size, the padding
    // is empty and the body is longer than asked.
    body += ",\"pad\":\"" + std::string(size > body.size() + 10 ? size - body.size() - 10 : 0, 'x');
    return body + "\"}";
}

// Overwrites the digits in place, so a body is built once and reused for each message. It needs a
// body made by Body, which has the room right behind SENT_FIELD.
void Stamp(std::string& body) {
    char digits[SENT_WIDTH + 1];
    std::snprintf(digits, sizeof digits, "%0*lld", SENT_WIDTH, static_cast<long long>(NowNs()));
    // Copies the digits without snprintf's terminating zero, which would otherwise replace the
    // comma after them.
    std::memcpy(body.data() + std::strlen(SENT_FIELD), digits, SENT_WIDTH);
}

// The client's user data points at this object, so it must keep its address for as long as the
// client exists; main holds it by unique_ptr for that.
struct Bench {
    struct mosquitto* client = nullptr;
    std::string station;
    // Set by the connect callback on the worker's thread, where the broker's answer is read, and
    // polled by main; hence atomic.
    std::atomic<bool> connected = false;
};

// One entry of a worker's timetable. Each entry taken out goes back in with its next time, so a
// bench keeps 16 of them: a state and a unit record for each of 8 places.
struct Due {
    Clock::time_point at;
    Bench* bench;
    // 0 to PLACES - 1 a place's state; PLACES + place a unit record of that place.
    int what;
    // With std::greater this turns the priority queue into one with the earliest time on top.
    bool operator>(const Due& other) const { return at > other.at; }
};

// A thread that drives its benches' clients: their messages when due, their sockets by poll.
class Worker {
public:
    explicit Worker(int index) : m_random(index) {
        // Started in the body, after the members it uses have been constructed.
        m_thread = std::jthread([this](std::stop_token stop) { Run(stop); });
    }

    // Called from main's thread; the bench waits in m_added until the worker's next pass. The
    // client must be connected by then, and from here on the worker reads and writes its socket.
    void Add(Bench* bench) {
        std::lock_guard lock(m_mutex);
        m_added.push_back(bench);
    }

    std::uint64_t Sent() const { return m_sent.load(); }

private:
    // One pass takes over new benches, publishes what is due, then waits in Poll until the next
    // message or for socket traffic. It runs until the jthread's destructor asks for a stop.
    void Run(std::stop_token stop) {
        std::string place = Body(
            "\"station\":\"s\",\"place\":\"A1\",\"port\":\"1-1.2\",\"state\":"
            "\"writing\",\"text\":\"Send Image ...\",\"percent\":42",
            320);
        std::string unit = Body("\"unit\":7,\"ok\":true,\"failure\":null", 1400);
        auto last = Clock::now();
        while (!stop.stop_requested()) {
            TakeAdded();
            const auto now = Clock::now();
            // The time is read once a pass, so the loop ends even when sending is slow, and the
            // sockets get their turn.
            while (!m_due.empty() && m_due.top().at <= now) {
                Due due = m_due.top();
                m_due.pop();
                if (due.what < PLACES) {
                    Stamp(place);
                    mosquitto_publish(due.bench->client, nullptr, PlaceTopic(*due.bench, due.what),
                                      place.size(), place.data(), 1, true);
                    // Counted from the due time, not from now, so lateness does not add up: a
                    // state due at 1000 ms and sent at 1030 ms is next due at 1500 ms. A worker
                    // that has fallen behind sends the missed messages in a burst.
                    due.at += PLACE_EVERY;
                } else {
                    Stamp(unit);
                    mosquitto_publish(due.bench->client, nullptr,
                                      ("kestrel/" + due.bench->station + "/unit").c_str(),
                                      unit.size(), unit.data(), 1, false);
                    due.at += UNIT_EVERY;
                }
                // Counts publish calls, which main compares with the planned rate. Since the stamp
                // is taken at sending, a late worker shows up in this count and not in the
                // latency.
                ++m_sent;
                m_due.push(due);
            }
            // At most 50 ms, so that a stop request or an added bench is noticed soon on a quiet
            // worker. The remaining time is cut to whole milliseconds, so with 0.7 ms left the
            // wait is 0 and the loop turns until the message is due.
            Poll(m_due.empty()
                     ? milliseconds(50)
                     : std::min(milliseconds(50), std::chrono::duration_cast<milliseconds>(
                                                      m_due.top().at - Clock::now())));
            // These clients have no library thread, so their keepalive must be served here; once a
            // second is ample for the 60 s they connect with.
            if (Clock::now() - last > std::chrono::seconds(1)) {
                for (Bench* bench : m_benches) {
                    mosquitto_loop_misc(bench->client);
                }
                last = Clock::now();
            }
        }
    }

    // The pointer is into m_topic and holds until the next call. Place 0 of station B0001 gives
    // kestrel/B0001/place/A1.
    const char* PlaceTopic(const Bench& bench, int place) {
        m_topic = "kestrel/" + bench.station + "/place/A" + std::to_string(place + 1);
        return m_topic.c_str();
    }

    // Swaps the list out under the lock, so main is not held up while the timetable is filled.
    // After that m_benches and m_due are touched by the worker's thread alone.
    void TakeAdded() {
        std::vector<Bench*> added;
        {
            std::lock_guard lock(m_mutex);
            added.swap(m_added);
        }
        for (Bench* bench : added) {
            m_benches.push_back(bench);
            // Each place at a phase of its own, as a line's units start when they arrive.
            std::uniform_int_distribution<int> placePhase(0, PLACE_EVERY.count() - 1);
            // Spreads the unit records over the whole 30 s; started together, they would reach the
            // broker as one burst every half minute.
            std::uniform_int_distribution<int> unitPhase(0, UNIT_EVERY.count() - 1);
            const auto now = Clock::now();
            for (int place = 0; place < PLACES; ++place) {
                m_due.push({now + milliseconds(placePhase(m_random)), bench, place});
                m_due.push({now + milliseconds(unitPhase(m_random)), bench, PLACES + place});
            }
        }
    }

    // Entry i of m_polled belongs to bench i of m_benches; both loops rely on that.
    void Poll(milliseconds timeout) {
        m_polled.clear();
        for (Bench* bench : m_benches) {
            // Asks for POLLOUT only while the client has something to write, because an idle
            // socket is nearly always writable and poll would return at once.
            const short events = POLLIN | (mosquitto_want_write(bench->client) ? POLLOUT : 0);
            m_polled.push_back({mosquitto_socket(bench->client), events, 0});
        }
        ::poll(m_polled.data(), m_polled.size(), std::max<int>(0, timeout.count()));
        for (std::size_t index = 0; index < m_polled.size(); ++index) {
            // Errors and hang-ups go to the read call too, so that the library finds out about the
            // lost connection.
            if (m_polled[index].revents & (POLLIN | POLLERR | POLLHUP)) {
                mosquitto_loop_read(m_benches[index]->client, 1);
            }
            if (m_polled[index].revents & POLLOUT) {
                mosquitto_loop_write(m_benches[index]->client, 1);
            }
        }
    }

    // Seeded with the worker's index, so the phases are drawn from the same sequence in each run.
    std::mt19937 m_random;
    std::mutex m_mutex;
    std::vector<Bench*> m_added;
    std::vector<Bench*> m_benches;
    std::vector<pollfd> m_polled;
    std::priority_queue<Due, std::vector<Due>, std::greater<>> m_due;
    std::string m_topic;
    std::atomic<std::uint64_t> m_sent = 0;
    // Declared last and so destroyed first: its destructor stops and joins the thread while the
    // mutex, queue and lists still exist.
    std::jthread m_thread;
};

// The line's consumer: every message's latency from its stamp to its arrival here.
struct Consumer {
    // Guards both fields below, which the follower's network thread writes and main reads.
    std::mutex mutex;
    std::vector<double> latenciesMs;
    bool subscribed = false;
};

// One load level's result. The CPU figures are shares of one core, so 0.9 is 90 %, and loadCpu can
// pass 1 because this program runs several threads.
struct Step {
    int benches = 0;
    double messagesPerSecond = 0;
    double medianMs = 0;
    double p99Ms = 0;
    double maxMs = 0;
    double brokerCpu = 0;
    double loadCpu = 0;
    bool served = false;
    bool loadShort = false;
};

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const auto measured = std::chrono::seconds(quick ? 4 : 10);
    // Two sockets a bench (its own and the broker's) in this program's and the broker's limits.
    rlimit files{};
    ::getrlimit(RLIMIT_NOFILE, &files);
    // Must come before the broker starts, since a spawned process inherits the limits in force at
    // that moment.
    files.rlim_cur = files.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &files);

    auto broker = kestrel::bench::LocalBroker::Start("line-broker-bench", true);
    if (!broker) {
        std::fprintf(stderr, "mosquitto did not start\n");
        return 1;
    }
    const std::uint16_t port = broker->Port();
    mosquitto_lib_init();

    Consumer consumer;
    struct mosquitto* follower = mosquitto_new("line-consumer", true, &consumer);
    // Subscribing on each connect rather than once means that a reconnect, which starts a clean
    // session, subscribes again.
    mosquitto_connect_callback_set(follower, [](struct mosquitto* client, void*, int) {
        mosquitto_subscribe(client, nullptr, "kestrel/#", 1);
    });
    mosquitto_subscribe_callback_set(follower,
                                     [](struct mosquitto*, void* self, int, int, const int*) {
                                         auto* got = static_cast<Consumer*>(self);
                                         std::lock_guard lock(got->mutex);
                                         got->subscribed = true;
                                     });
    mosquitto_message_callback_set(
        follower, [](struct mosquitto*, void* self, const struct mosquitto_message* message) {
            // Read before the parsing and the lock, so that waiting for main does not count as
            // latency.
            const auto now = NowNs();
            const auto* text = static_cast<const char*>(message->payload);
            // 30 is the 10 characters of SENT_FIELD plus the 20 digits; anything shorter or
            // opening differently is left out of the latencies.
            if (message->payloadlen < 30 || std::strncmp(text, SENT_FIELD, 10) != 0) {
                return;
            }
            // Base 10 is given because the stamp has leading zeros, which base 0 would read as
            // octal. The comma after the digits ends the number.
            const long long sent = std::strtoll(text + 10, nullptr, 10);
            auto* got = static_cast<Consumer*>(self);
            std::lock_guard lock(got->mutex);
            got->latenciesMs.push_back((now - sent) / 1e6);
        });
    // The broker takes connections a moment after it starts.
    const bool reached = WaitFor(
        [&] { return mosquitto_connect(follower, "127.0.0.1", port, 60) == MOSQ_ERR_SUCCESS; },
        std::chrono::seconds(30));
    mosquitto_loop_start(follower);
    const bool subscribed = reached && WaitFor(
                                           [&] {
                                               std::lock_guard lock(consumer.mutex);
                                               return consumer.subscribed;
                                           },
                                           std::chrono::seconds(30));

    // Declared outside the workers' block, so the benches outlive the threads that use them.
    std::vector<std::unique_ptr<Bench>> benches;
    std::vector<Step> steps;
    bool failed = !subscribed;
    {
        std::vector<std::unique_ptr<Worker>> workers;
        for (int index = 0; index < WORKERS; ++index) {
            workers.push_back(std::make_unique<Worker>(index));
        }
        const auto sent = [&] {
            std::uint64_t total = 0;
            for (const auto& worker : workers) {
                total += worker->Sent();
            }
            return total;
        };
        for (const int count : STEPS) {
            if (failed) {
                break;
            }
            while (static_cast<int>(benches.size()) < count) {
                auto bench = std::make_unique<Bench>();
                char station[32];
                std::snprintf(station, sizeof station, "B%04zu", benches.size() + 1);
                bench->station = station;
                // The false asks for a persistent session, and the bench itself becomes the
                // callback's user data.
                bench->client =
                    mosquitto_new(("kestrel-" + bench->station).c_str(), false, bench.get());
                mosquitto_connect_callback_set(
                    bench->client, [](struct mosquitto*, void* self, int result) {
                        static_cast<Bench*>(self)->connected = result == 0;
                    });
                if (mosquitto_connect(bench->client, "127.0.0.1", port, 60) != MOSQ_ERR_SUCCESS) {
                    std::fprintf(stderr, "bench %s could not connect\n", station);
                    failed = true;
                    break;
                }
                // Runs before the push, so size() is still this bench's index: benches 0, 4 and 8
                // go to worker 0, which keeps the workers' loads within one bench of each other.
                workers[benches.size() % WORKERS]->Add(bench.get());
                benches.push_back(std::move(bench));
            }
            if (failed || !WaitFor(
                              [&] {
                                  return std::all_of(
                                      benches.begin(), benches.end(),
                                      [](const auto& b) { return b->connected.load(); });
                              },
                              std::chrono::seconds(60))) {
                std::fprintf(stderr, "not every bench of %d was taken by the broker\n", count);
                failed = true;
                break;
            }
            // Every place's phase begun, then measured.
            std::this_thread::sleep_for(std::chrono::seconds(2));
            {
                std::lock_guard lock(consumer.mutex);
                // Drops what arrived while the benches were connecting and settling.
                consumer.latenciesMs.clear();
            }
            const double brokerBefore = CpuSeconds(broker->Pid());
            const double loadBefore = CpuSeconds(::getpid());
            const std::uint64_t sentBefore = sent();
            const auto start = Clock::now();
            std::this_thread::sleep_for(measured);
            // The real length, as the sleep can overrun; the rates and CPU shares below are
            // divided by it.
            const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
            Step step;
            step.benches = count;
            step.messagesPerSecond = (sent() - sentBefore) / seconds;
            step.brokerCpu = (CpuSeconds(broker->Pid()) - brokerBefore) / seconds;
            step.loadCpu = (CpuSeconds(::getpid()) - loadBefore) / seconds;
            std::vector<double> latencies;
            {
                std::lock_guard lock(consumer.mutex);
                latencies.swap(consumer.latenciesMs);
            }
            if (latencies.empty()) {
                // With no arrival the whole window counts as the latency, 10000 ms in a full run.
                // That fails the step and keeps the indexing below off an empty list.
                latencies.push_back(seconds * 1000);
            }
            std::sort(latencies.begin(), latencies.end());
            step.medianMs = latencies[latencies.size() / 2];
            // The integer division stays below the size: 1000 samples give index 990, one sample
            // gives 0.
            step.p99Ms = latencies[latencies.size() * 99 / 100];
            step.maxMs = latencies.back();
            // For 50 benches the plan is about 813 messages a second, so fewer than about 797 mark
            // the load as short.
            step.loadShort = step.messagesPerSecond < LOAD_KEPT * BENCH_RATE * count;
            step.served =
                !step.loadShort && step.p99Ms <= LATENCY_LIMIT_MS && step.brokerCpu <= CPU_LIMIT;
            std::fprintf(stderr,
                         "%5d benches: %8.0f messages/s, latency %.2f ms median, %.2f ms p99, "
                         "%.2f ms max; broker CPU %.0f %%, load CPU %.0f %%%s\n",
                         count, step.messagesPerSecond, step.medianMs, step.p99Ms, step.maxMs,
                         step.brokerCpu * 100, step.loadCpu * 100,
                         step.loadShort ? " (the load fell behind its rate)" : "");
            // Stored before the check, so the step that broke the limit appears in the printed
            // results as well.
            steps.push_back(step);
            if (!step.served) {
                break;
            }
        }
    }
    // The workers' block has ended and their threads are joined, so main may now touch the
    // clients.
    for (const auto& bench : benches) {
        mosquitto_disconnect(bench->client);
        mosquitto_destroy(bench->client);
    }
    mosquitto_disconnect(follower);
    // Without force this waits for the network thread to finish, which it does because of the
    // disconnect before it.
    mosquitto_loop_stop(follower, false);
    mosquitto_destroy(follower);
    mosquitto_lib_cleanup();
    if (failed || steps.empty()) {
        std::fprintf(stderr, "the line's load did not run\n");
        return 1;
    }
    int served = 0;
    for (const Step& step : steps) {
        if (step.served) {
            // The steps rise and stop at the first one not served, so this ends as the highest
            // count served, or 0 when the first step failed.
            served = step.benches;
        }
    }
    const Step& last = steps.back();
    std::printf(
        "{\"benches_served\": %d, \"all_steps_served\": %s, \"load_short\": %s, "
        "\"steps\": [",
        served, last.served ? "true" : "false", last.loadShort ? "true" : "false");
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        std::printf(
            "%s{\"benches\": %d, \"messages_per_s\": %.0f, \"latency_ms_median\": %.2f, "
            "\"latency_ms_p99\": %.2f, \"latency_ms_max\": %.2f, \"broker_cpu\": %.3f, "
            "\"load_cpu\": %.3f}",
            index ? ", " : "", step.benches, step.messagesPerSecond, step.medianMs, step.p99Ms,
            step.maxMs, step.brokerCpu, step.loadCpu);
    }
    std::printf("]}\n");
    return 0;
}

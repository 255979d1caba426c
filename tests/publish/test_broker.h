// A real mosquitto for a test: on a free loopback port, with a config written into the test's
// own folder (persistence on), started, killed, stopped and continued as a script asks.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

struct mosquitto;
struct mosquitto_message;

namespace kestrel::testing {

struct BrokerLogin {
    std::string user;
    std::string password;
};

// A CA and a server certificate for the given subjectAltName ("IP:127.0.0.1", "DNS:..."), made
// with openssl in folder: the paths of ca.pem, server.pem and server.key.
struct TestCertificates {
    std::string ca;
    std::string certificate;
    std::string key;
};
TestCertificates MakeTestCertificates(const TempDir& folder, const std::string& altName);

class TestBroker {
public:
    // The plain listener always; a TLS listener beside it when certificates are given; logins
    // required when login is.
    explicit TestBroker(std::optional<BrokerLogin> login = std::nullopt,
                        std::optional<TestCertificates> tls = std::nullopt);
    ~TestBroker();
    TestBroker(const TestBroker&) = delete;
    TestBroker& operator=(const TestBroker&) = delete;

    std::uint16_t Port() const { return m_port; }
    std::uint16_t TlsPort() const { return m_tlsPort; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(m_port); }
    const TempDir& Folder() const { return m_folder; }

    // Starts it and waits until it takes connections.
    void Start();
    // mosquitto_pub of one message (QoS 1), retained when asked; true when it was published.
    bool Publish(const std::string& topic, const std::string& payload, bool retained) const;
    // SIGKILL, reaped.
    void Kill();
    void Stop();
    void Continue();

private:
    TempDir m_folder;
    std::uint16_t m_port = 0;
    std::uint16_t m_tlsPort = 0;
    std::string m_config;
    pid_t m_pid = -1;
};

struct ReceivedMessage {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A subscriber to topic on the broker's plain listener (QoS 1, its own session, reconnecting by
// itself), collecting what it receives.
class TestSubscriber {
public:
    TestSubscriber(const TestBroker& broker, const std::string& topic,
                   std::optional<BrokerLogin> login = std::nullopt);
    ~TestSubscriber();
    TestSubscriber(const TestSubscriber&) = delete;
    TestSubscriber& operator=(const TestSubscriber&) = delete;

    // Whether it has subscribed (its SUBACK came) by the deadline.
    bool WaitSubscribed();
    std::vector<ReceivedMessage> Messages() const;
    // The payloads received on topic, in order.
    std::vector<std::string> PayloadsOn(const std::string& topic) const;

private:
    static void OnConnect(struct mosquitto* client, void* self, int code);
    static void OnSubscribe(struct mosquitto*, void* self, int, int, const int*);
    static void OnMessage(struct mosquitto*, void* self, const struct mosquitto_message* message);

    std::string m_topic;
    std::string m_persistence;
    struct mosquitto* m_client = nullptr;
    mutable std::mutex m_mutex;
    bool m_subscribed = false;
    std::vector<ReceivedMessage> m_messages;
};

// The free port a listener of this process was just bound to and let go again.
std::uint16_t FreeLoopbackPort();

// The payloads received, the first time of each, in the order they came: what a consumer keeps of
// an at-least-once delivery once it drops the repeats.
std::vector<std::string> FirstDeliveries(const std::vector<std::string>& received);

}  // namespace kestrel::testing

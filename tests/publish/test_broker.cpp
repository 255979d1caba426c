// The broker and its subscriber are the real programs and library: only the config is the test's.
#include "tests/publish/test_broker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>

#include "posix/unique_fd.h"
#include "tests/support/spawn_program.h"
#include "tests/support/wait_until.h"

namespace kestrel::testing {

namespace {

// Runs mosquitto as a child process and listens to it through libmosquitto, so that tests can
// kill, freeze and resume a real broker. The constructor of the broker fixes the ports and writes
// the config; Start spawns a process from it, so a Start after Kill returns on the same port with
// the state saved on disk. The subscriber's callbacks run on the library's network thread and pass
// what they get to the test's thread through members guarded by m_mutex.
constexpr const char* MOSQUITTO = "/usr/sbin/mosquitto";
constexpr const char* MOSQUITTO_PUB = "/usr/bin/mosquitto_pub";

// Only completes a TCP connection and drops it again when fd goes out of scope; no MQTT is spoken.
bool TakesConnections(std::uint16_t port) {
    const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return ::connect(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

// Runs program with args, its output into log; whether it exited with 0.
bool RunTool(const std::string& program, const std::vector<std::string>& args,
             const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // File actions run in the order they were added, so stderr must be duplicated after stdout has
    // been opened onto the log.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const pid_t pid = SpawnProgram(program, args, actions);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    // The pid is tested first because waitpid takes -1 to mean any child, which could reap a
    // running broker. A tool ended by a signal has no exit code and counts as failed.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The library's global setup has to precede its other calls and is wanted once per process,
// however many subscribers a test makes.
void SetUpLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

// The port stays 0 from the initialisation, which asks the kernel to pick one; getsockname then
// overwrites the address with the port it chose.
std::uint16_t FreeLoopbackPort() {
    const UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("no free loopback port");
    }
    return ntohs(address.sin_port);
}

// Makes a self-signed CA, then a key with a signing request, then the certificate signed by that
// CA. Each step reads files of the one before, and && stops at the first that fails. The results
// are paths into folder, which must outlive their use.
TestCertificates MakeTestCertificates(const TempDir& folder, const std::string& altName) {
    const std::string openssl = "/usr/bin/openssl";
    const std::string log = folder.PathOf("openssl.log");
    TestCertificates made{folder.PathOf("ca.pem"), folder.PathOf("server.pem"),
                          folder.PathOf("server.key")};
    const std::string caKey = folder.PathOf("ca.key");
    const std::string request = folder.PathOf("server.csr");
    // The host name enters only at signing, through -extfile; the request carries none, and its
    // common name is not a host.
    const std::string extensions = folder.Write("server.ext", "subjectAltName=" + altName + "\n");
    const bool ok =
        RunTool(openssl,
                {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
                 "/CN=Kestrel test CA", "-keyout", caKey, "-out", made.ca},
                log) &&
        RunTool(openssl,
                {"req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=kestrel test broker",
                 "-keyout", made.key, "-out", request},
                log) &&
        RunTool(openssl,
                {"x509", "-req", "-in", request, "-CA", made.ca, "-CAkey", caKey, "-CAcreateserial",
                 "-days", "2", "-extfile", extensions, "-out", made.certificate},
                log);
    if (!ok) {
        throw std::runtime_error("openssl could not make the test certificates");
    }
    return made;
}

// Only prepares the broker: Port and Url are valid before Start, so a client can be pointed at a
// broker that is still down. The TLS port stays 0 without certificates.
TestBroker::TestBroker(std::optional<BrokerLogin> login, std::optional<TestCertificates> tls)
    : m_port(FreeLoopbackPort()), m_tlsPort(tls ? FreeLoopbackPort() : 0) {
    // Started by root, mosquitto would become the user "mosquitto", who cannot enter the folder.
    const passwd* self = ::getpwuid(::getuid());
    // With autosave_on_changes the autosave interval counts changes instead of seconds, so an
    // interval of 1 keeps the file on disk close to the live state. SIGKILL leaves no chance to
    // save on exit, and sessions and queued messages would otherwise be lost with the process.
    std::string config = "user " + std::string(self != nullptr ? self->pw_name : "root") +
                         "\n"
                         "per_listener_settings false\n"
                         "persistence true\n"
                         "persistence_location " +
                         m_folder.PathOf("data/") +
                         "\n"
                         "autosave_interval 1\n"
                         "autosave_on_changes true\n"
                         "log_dest file " +
                         m_folder.PathOf("mosquitto.log") +
                         "\n"
                         "log_type all\n"
                         "listener " +
                         std::to_string(m_port) + " 127.0.0.1\n";
    if (tls) {
        config += "listener " + std::to_string(m_tlsPort) + " 127.0.0.1\n" + "cafile " + tls->ca +
                  "\ncertfile " + tls->certificate + "\nkeyfile " + tls->key + "\n";
    }
    if (login) {
        // The file is created empty first because mosquitto_passwd without -c updates an existing
        // password file.
        const std::string passwords = m_folder.Write("passwords", "");
        if (!RunTool("/usr/bin/mosquitto_passwd", {"-b", passwords, login->user, login->password},
                     m_folder.PathOf("passwd.log"))) {
            throw std::runtime_error("mosquitto_passwd failed");
        }
        config += "allow_anonymous false\npassword_file " + passwords + "\n";
    } else {
        config += "allow_anonymous true\n";
    }
    // Puts a file into data/ so that the persistence folder named in the config is there before
    // mosquitto saves to it.
    m_folder.Write("data/.keep", "");
    m_config = m_folder.Write("mosquitto.conf", config);
}

TestBroker::~TestBroker() {
    // After Kill, or without a Start, m_pid is -1, and signalling -1 would reach every process
    // this user may signal.
    if (m_pid > 0) {
        ::kill(m_pid, SIGCONT);
        Kill();
    }
}

// Call it only while no child runs, since m_pid is overwritten and the earlier process could no
// longer be signalled or reaped. The output file is opened for appending, so a restart keeps what
// the previous run wrote.
void TestBroker::Start() {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string output = m_folder.PathOf("broker.out");
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    m_pid = SpawnProgram(MOSQUITTO, {"-c", m_config}, actions);
    posix_spawn_file_actions_destroy(&actions);
    // Only the plain port is probed, also when a TLS listener is configured.
    if (m_pid <= 0 || !WaitUntil([this] { return TakesConnections(m_port); })) {
        throw std::runtime_error("mosquitto did not start");
    }
}

// At QoS 1 mosquitto_pub waits for the broker's acknowledgement, so its exit code tells whether
// the message was taken. No user is passed, so this suits brokers that allow anonymous clients.
bool TestBroker::Publish(const std::string& topic, const std::string& payload,
                         bool retained) const {
    std::vector<std::string> args = {
        "-h", "127.0.0.1", "-p", std::to_string(m_port), "-q", "1", "-t", topic, "-m", payload};
    if (retained) {
        args.push_back("-r");
    }
    return RunTool(MOSQUITTO_PUB, args, m_folder.PathOf("mosquitto_pub.log"));
}

// Needs a running child. Waiting for it ensures the process is gone, and its port with it, before
// a later Start; the -1 then tells the destructor that nothing is left to end.
void TestBroker::Kill() {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// The frozen process keeps its sockets open, so clients see silence instead of a closed connection
// until a keep-alive runs out.
void TestBroker::Stop() {
    ::kill(m_pid, SIGSTOP);
}

void TestBroker::Continue() {
    ::kill(m_pid, SIGCONT);
}

TestSubscriber::TestSubscriber(const TestBroker& broker, const std::string& topic,
                               std::optional<BrokerLogin> login)
    : m_topic(topic), m_persistence(broker.Folder().PathOf("data/mosquitto.db")) {
    SetUpLibrary();
    // A broker drops the older of two clients that share an id, so a second subscriber in the same
    // test needs another one; a free port's number serves as the varying part.
    const std::string id = "test-subscriber-" + std::to_string(FreeLoopbackPort());
    // False asks for a session that survives disconnects: the broker then queues QoS 1 messages
    // while this client is away. The callbacks get this object's address, so it must stay where it
    // is.
    m_client = mosquitto_new(id.c_str(), false, this);
    mosquitto_connect_callback_set(m_client, OnConnect);
    mosquitto_subscribe_callback_set(m_client, OnSubscribe);
    mosquitto_message_callback_set(m_client, OnMessage);
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
    if (login) {
        mosquitto_username_pw_set(m_client, login->user.c_str(), login->password.c_str());
    }
    // Returns without waiting for the connection, which the loop thread started next carries on. A
    // broker that refuses the client shows up only as WaitSubscribed returning false.
    mosquitto_connect_async(m_client, "127.0.0.1", broker.Port(), 5);
    mosquitto_loop_start(m_client);
}

TestSubscriber::~TestSubscriber() {
    // The order matters: disconnecting lets the network thread end, the unforced stop joins it,
    // and only then may the client be freed. No callback can touch the members after that.
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, false);
    mosquitto_destroy(m_client);
}

// The flag is never reset, so it tells that a subscription was once acknowledged, not that the
// client is connected now.
bool TestSubscriber::WaitSubscribed() {
    const bool subscribed = WaitUntil([this] {
        std::lock_guard lock(m_mutex);
        return m_subscribed;
    });
    // The session is on the broker's disk, so that a broker killed and started again keeps
    // what comes for it while it reconnects.
    return subscribed && WaitUntil([this] { return std::filesystem::exists(m_persistence); });
}

std::vector<ReceivedMessage> TestSubscriber::Messages() const {
    std::lock_guard lock(m_mutex);
    return m_messages;
}

// Compares topics exactly, without wildcards, so a subscriber to "kestrel/bench-7/#" can be asked
// for "kestrel/bench-7/unit" alone. It works on the copy from Messages, so the lock is not held
// during the search.
std::vector<std::string> TestSubscriber::PayloadsOn(const std::string& topic) const {
    std::vector<std::string> payloads;
    for (const ReceivedMessage& message : Messages()) {
        if (message.topic == topic) {
            payloads.push_back(message.payload);
        }
    }
    return payloads;
}

// Subscribing here repeats it after each reconnect. A non-zero code is a refusal, such as a bad
// login, and then there is nothing to subscribe to.
void TestSubscriber::OnConnect(struct mosquitto* client, void* self, int code) {
    if (code == 0) {
        mosquitto_subscribe(client, nullptr, static_cast<TestSubscriber*>(self)->m_topic.c_str(),
                            1);
    }
}

void TestSubscriber::OnSubscribe(struct mosquitto*, void* self, int, int, const int*) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    std::lock_guard lock(subscriber->m_mutex);
    subscriber->m_subscribed = true;
}

void TestSubscriber::OnMessage(struct mosquitto*, void* self,
                               const struct mosquitto_message* message) {
    auto* subscriber = static_cast<TestSubscriber*>(self);
    std::lock_guard lock(subscriber->m_mutex);
    // The library frees the message when the callback returns, so topic and payload are copied.
    // The payload has a length and no promised terminator, hence the two-argument string.
    subscriber->m_messages.push_back({message->topic,
                                      std::string(static_cast<const char*>(message->payload),
                                                  static_cast<std::size_t>(message->payloadlen)),
                                      message->retain});
}

std::vector<std::string> FirstDeliveries(const std::vector<std::string>& received) {
    std::vector<std::string> firsts;
    std::set<std::string> seen;
    for (const std::string& payload : received) {
        // insert reports true only for a value not seen before: a, b, a, c gives a, b, c. Two
        // different records with equal text would count as one.
        if (seen.insert(payload).second) {
            firsts.push_back(payload);
        }
    }
    return firsts;
}

}  // namespace kestrel::testing

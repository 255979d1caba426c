// Signals are blocked before any thread starts and taken by sigwait on the main thread, so that
// no handler runs inside a library's call.
#include "lineview/lineview_app.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "broker/password_file.h"
#include "lineview/broker_subscriber.h"
#include "lineview/http_front.h"
#include "lineview/line_service.h"
#include "lineview/lineview_options.h"
#include "lineview/topic_route.h"

namespace kestrel::lineview {

namespace {

// Takes the service from its arguments to its stop signal. Options, password and page folder are
// settled first, while nothing runs; then come the signal mask, the LineService, the HTTP front
// bound to it, and the broker subscriber whose callbacks feed it. A step that fails ends the run
// with a nonzero status. Afterwards the main thread only waits for a signal, then stops the front
// and joins its thread.
constexpr int FAILURE_STATUS = 1;
// Where the page is beside the program in the build, and where the package installs it, seen
// from the program's folder.
constexpr std::string_view WEB_BESIDE = "web";
constexpr std::string_view WEB_INSTALLED = "../share/kestrel/lineview";

void Say(const std::string& text) {
    std::fprintf(stderr, "kestrel-lineview: %s\n", text.c_str());
    std::fflush(stderr);
}

// Tries the build's layout before the installed one and takes the first folder that holds an
// index.html. For a program at /usr/bin/kestrel-lineview the second try is
// /usr/bin/../share/kestrel/lineview, returned as /usr/share/kestrel/lineview.
std::optional<std::string> FoundWebFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) {
        return std::nullopt;
    }
    for (const std::string_view relative : {WEB_BESIDE, WEB_INSTALLED}) {
        const std::filesystem::path folder = program.parent_path() / relative;
        if (std::filesystem::is_regular_file(folder / "index.html", error)) {
            return folder.lexically_normal().string();
        }
    }
    return std::nullopt;
}

// Says a change of the broker connection once: each outage and each return, not every retry.
class ConnectionWords {
public:
    void Said(bool connected, const std::string& text) {
        const int state = connected ? 1 : 0;
        // The exchange stores the new state and yields the old one in a single step. Starting from
        // -1, the first report is always said: failed, failed, connected gives old values -1, 0,
        // 0, so the second is silent.
        if (m_last.exchange(state) == state) {
            return;
        }
        Say(connected ? "connected to the broker " + text
                      : "the broker cannot be reached (" + text + "); trying again");
    }

private:
    std::atomic<int> m_last{-1};
};

}  // namespace

int RunLineview(std::span<const std::string> args) {
    const ParsedLineview parsed = ParseLineviewOptions(args);
    if (!parsed.options) {
        std::fputs(parsed.message.c_str(), parsed.status == 0 ? stdout : stderr);
        return parsed.status;
    }
    const LineviewOptions& options = *parsed.options;
    BrokerLogin login{options.brokerUser, std::nullopt, options.caFile};
    if (options.passwordFile) {
        auto password = ReadPasswordFile(*options.passwordFile);
        if (!password) {
            Say(password.error());
            return 2;
        }
        if (password->warning) {
            Say("warning: " + *password->warning);
        }
        login.password = std::move(password->password);
    }
    const std::optional<std::string> webFolder =
        options.webFolder ? options.webFolder : FoundWebFolder();
    if (!webFolder) {
        Say("the page's folder is neither beside the program nor installed; name it with --web");
        return FAILURE_STATUS;
    }

    // A new thread inherits its creator's signal mask, so this must stay ahead of the LineService,
    // which has a thread of its own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaddset(&stopSignals, signal);
    }
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A browser gone mid-write is a failed write, not the end of the service.
    ::signal(SIGPIPE, SIG_IGN);

    // Declared before the front and the subscriber, which both refer to it: locals are destroyed
    // in reverse order, so it outlives them. The same holds for words below.
    LineService line(options.topicRoot);
    auto front = HttpFront::Bind(line, *webFolder, options.listen.host, options.listen.port);
    if (!front) {
        Say(front.error());
        return FAILURE_STATUS;
    }
    ConnectionWords words;
    auto subscriber = BrokerSubscriber::Start(
        options.broker, login, Subscriptions(options.topicRoot),
        [&line](std::string_view topic, std::string_view payload) {
            line.OnMessage(topic, payload);
        },
        [&line, &words](bool connected, const std::string& text) {
            words.Said(connected, text);
            line.OnBroker(connected, text);
        });
    if (!subscriber) {
        Say(subscriber.error());
        return FAILURE_STATUS;
    }
    // An IPv6 address needs brackets in a URL, or its colons would run into the port's: ::1
    // becomes [::1].
    const std::string host = options.listen.host.find(':') == std::string::npos
                                 ? options.listen.host
                                 : "[" + options.listen.host + "]";
    // The port is asked of the front, since with --listen port 0 the options don't hold the one in
    // use.
    Say("serving the line's page at http://" + host + ":" + std::to_string((*front)->Port()) + "/");
    std::jthread serving([&front] { (*front)->Serve(); });
    int signal = 0;
    sigwait(&stopSignals, &signal);
    (*front)->Stop();
    serving.join();
    return 0;
}

}  // namespace kestrel::lineview

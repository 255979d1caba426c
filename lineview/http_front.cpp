// Each follower of /events holds one of the server's threads, so the pool is larger than the
// followers allowed; its queue of events is its own (event_hub.h), and a socket that takes no
// write for WRITE_TIMEOUT ends its stream.
#include "lineview/http_front.h"

#include <httplib.h>

#include "lineview/line_limits.h"
#include "lineview/line_service.h"

namespace kestrel::lineview {

namespace {

constexpr std::size_t SERVER_THREADS = MAX_STREAM_CLIENTS + 16;
constexpr std::chrono::seconds WRITE_TIMEOUT{5};
// The page tries again this soon after a lost stream.
constexpr std::string_view STREAM_RETRY = "retry: 1000\n\n";
constexpr const char* ALLOWED = "GET, HEAD";

}  // namespace

HttpFront::HttpFront(LineService& line)
    : m_line(line), m_server(std::make_unique<httplib::Server>()) {}

HttpFront::~HttpFront() = default;

Expected<std::unique_ptr<HttpFront>, std::string> HttpFront::Bind(LineService& line,
                                                                  const std::string& webFolder,
                                                                  const std::string& host,
                                                                  int port) {
    std::unique_ptr<HttpFront> front(new HttpFront(line));
    front->Route();
    if (!front->m_server->set_mount_point("/", webFolder)) {
        return "the page's folder " + webFolder + " is not there";
    }
    const int bound = port == 0 ? front->m_server->bind_to_any_port(host)
                                : (front->m_server->bind_to_port(host, port) ? port : -1);
    if (bound < 0) {
        return "cannot listen on " + host + ":" + std::to_string(port) + ": " +
               std::strerror(errno);
    }
    front->m_port = bound;
    return front;
}

void HttpFront::Route() {
    httplib::Server& server = *m_server;
    server.new_task_queue = [] { return new httplib::ThreadPool(SERVER_THREADS); };
    server.set_write_timeout(WRITE_TIMEOUT);
    // What the page is may not be changed by what it shows: its own script alone runs, and it
    // is framed by no other page.
    server.set_default_headers({
        {"Content-Security-Policy",
         "default-src 'self'; object-src 'none'; base-uri 'none'; frame-ancestors 'none'"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
    });
    server.Get("/state", [this](const httplib::Request&, httplib::Response& response) {
        response.set_header("Cache-Control", "no-store");
        response.set_content(m_line.SnapshotText(), "application/json");
    });
    server.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
        std::shared_ptr<StreamClient> client = m_line.Follow();
        if (!client) {
            response.status = 503;
            response.set_content("too many pages follow the line\n", "text/plain");
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_chunked_content_provider(
            "text/event-stream",
            [client, first = true](std::size_t, httplib::DataSink& sink) mutable {
                if (first) {
                    first = false;
                    if (!sink.write(STREAM_RETRY.data(), STREAM_RETRY.size())) {
                        return false;
                    }
                }
                const std::optional<std::string> event = client->Next(KEEP_ALIVE_EVERY);
                if (!event) {
                    sink.done();
                    return true;
                }
                // Nothing came for a while: say the stream is alive, so that the page can tell
                // a quiet line from a service that stopped.
                const std::string text = event->empty() ? StreamEvent("alive", nullptr) : *event;
                return sink.write(text.data(), text.size());
            },
            [client](bool) { client->Drop(); });
    });
    const auto refuse = [](const httplib::Request&, httplib::Response& response) {
        response.status = 405;
        response.set_header("Allow", ALLOWED);
        response.set_content("the line view is read-only\n", "text/plain");
    };
    server.Post(".*", refuse);
    server.Put(".*", refuse);
    server.Patch(".*", refuse);
    server.Delete(".*", refuse);
    server.Options(".*", refuse);
}

void HttpFront::Serve() {
    m_server->listen_after_bind();
}

void HttpFront::Stop() {
    m_line.CloseStreams();
    m_server->stop();
}

}  // namespace kestrel::lineview

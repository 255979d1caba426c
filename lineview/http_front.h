// The service's HTTP side (cpp-httplib): the page's files, GET /state and GET /events; nothing
// that changes anything is taken.
#pragma once

#include <memory>
#include <string>

#include "engine/expected.h"

namespace httplib {
class Server;
}

namespace kestrel::lineview {

class LineService;

class HttpFront {
public:
    // Binds host:port (0: a free port) and serves webFolder; why not when it cannot bind.
    static Expected<std::unique_ptr<HttpFront>, std::string> Bind(LineService& line,
                                                                  const std::string& webFolder,
                                                                  const std::string& host,
                                                                  int port);
    ~HttpFront();
    HttpFront(const HttpFront&) = delete;
    HttpFront& operator=(const HttpFront&) = delete;

    int Port() const { return m_port; }
    // Serves until Stop; on the calling thread.
    void Serve();
    // From any thread (a signal's watcher): Serve returns.
    void Stop();

private:
    explicit HttpFront(LineService& line);
    void Route();

    LineService& m_line;
    std::unique_ptr<httplib::Server> m_server;
    int m_port = 0;
};

}  // namespace kestrel::lineview

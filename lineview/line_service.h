// The line as the service knows it, shared by the broker's thread (which changes it) and the
// HTTP threads (which read it and follow its changes): the model, the stream's clients, one lock.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "lineview/event_hub.h"
#include "lineview/line_model.h"

namespace kestrel::lineview {

class LineService {
public:
    // root: the topic root pattern messages are routed by.
    explicit LineService(std::string root);
    // Ends every stream and joins the recount thread.
    ~LineService();
    LineService(const LineService&) = delete;
    LineService& operator=(const LineService&) = delete;

    // From the broker's thread.
    void OnMessage(std::string_view topic, std::string_view payload);
    void OnBroker(bool connected, const std::string& text);

    // The whole line as JSON text.
    std::string SnapshotText();
    // A new follower of the stream, its first event the snapshot; nullptr when too many follow.
    std::shared_ptr<StreamClient> Follow();
    // Ends every stream (the HTTP server can then stop).
    void CloseStreams();

private:
    void Broadcast(const std::string& kind, const nlohmann::ordered_json& data);
    void Recounting(std::stop_token stop);

    const std::string m_root;
    std::mutex m_mutex;
    LineModel m_model;
    EventHub m_hub;
    std::condition_variable_any m_wake;
    std::jthread m_recount;
};

// One Server-Sent Event: its kind, and its data on one line.
std::string StreamEvent(std::string_view kind, const nlohmann::ordered_json& data);

}  // namespace kestrel::lineview

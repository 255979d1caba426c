// The window's delivery of its records to the line's broker: one publisher for as long as the
// window is open, and the feed through which each Download and watch hands it its records and
// place states. A record is kept on the run log's worker, once the images it names are hashed
// there, so that neither the hash nor the outbox's wait for the disk holds the window.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "launch_options.h"
#include "publish/publisher.h"
#include "run/line_feed.h"
#include "run_history.h"

namespace kestrel {

class LineDelivery final : public run::LineFeed {
public:
    // history's worker must be joined before the delivery goes. news is given each line of the
    // publisher's news, on its thread; notKept why a record could not be kept, on the history's
    // worker. Neither may wait.
    LineDelivery(RunHistory& history, std::function<void(std::string)> news,
                 std::function<void(std::string)> notKept);
    // A clean end: the records still waiting have the line's linger, then the status says offline.
    ~LineDelivery() override;
    LineDelivery(const LineDelivery&) = delete;
    LineDelivery& operator=(const LineDelivery&) = delete;

    // The window's line; publishing starts at the next Start.
    void Use(WindowLine line) { m_line = std::move(line); }
    const WindowLine& Line() const { return m_line; }
    // With publishing asked for, the publisher started unless it runs; why it cannot start.
    std::optional<std::string> Start();
    // The feed to hand a run, while the publisher runs; null otherwise.
    run::LineFeed* Feed() { return m_publisher ? this : nullptr; }

    // Queued on the history's worker; a record that cannot be kept is told there.
    std::optional<std::string> KeepUnit(const run::UnitEnd& end) override;
    void OfferPlace(const publish::PlaceState& state) override;

private:
    RunHistory& m_history;
    const std::function<void(std::string)> m_news;
    const std::function<void(std::string)> m_notKept;
    WindowLine m_line;
    std::unique_ptr<publish::Publisher> m_publisher;
};

}  // namespace kestrel

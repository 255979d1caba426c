// The window's run log: every Download's report, one JSON object a line, appended by a worker of
// its own so that neither hashing the images nor a slow disk holds the window's thread.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "report/image_check.h"
#include "report/report.h"
#include "report/unit_record.h"
#include "run/line_feed.h"

namespace kestrel {

// $XDG_STATE_HOME/kestrel/runs.jsonl; $HOME/.local/state/kestrel/runs.jsonl when XDG_STATE_HOME
// is not an absolute path. Empty when neither gives one.
std::string RunHistoryPath();

class RunHistory {
public:
    // cannotWrite is called on the worker, once, with why the log cannot be written.
    RunHistory(std::string path, std::function<void(std::string)> cannotWrite);
    // Writes what is queued (a run's image check cut short) before it returns.
    ~RunHistory();
    RunHistory(const RunHistory&) = delete;
    RunHistory& operator=(const RunHistory&) = delete;

    // At a Download: the images checked and held for it, hashed from the held files while the
    // devices are written.
    void StartRun(report::ImageCheck images);
    // After its last thread returned: the run's report, whose images are those StartRun hashed.
    void EndRun(report::RunReport report);
    // In a watch (after StartRun): one unit's record, with the images StartRun hashed, as its
    // unit ends.
    void AppendUnit(run::UnitEnd end);
    // After StartRun: job, on the worker, is given the images StartRun hashed.
    void WithImages(std::function<void(const report::ImageCheck& images)> job);
    // A Download refused before any device was touched: its report, whose images are the check
    // that refused them, as it stands (a file that cannot be used is not hashed).
    void LogRefused(report::RunReport report);
    // The watch is over: the images are let go, and no run entry is made.
    void EndWatch();

private:
    using Job = std::function<void(std::stop_token)>;
    void Queue(Job job);
    void Work(std::stop_token stop);
    void Append(const report::RunReport& report);
    void AppendLine(const std::string& line);
    // The first time only: cannotWrite hears why.
    void SayCannotWrite(std::string why) noexcept;
    // Inside the handler of a job that threw: its reason, as above.
    void SayJobBrokeOff() noexcept;

    const std::string m_path;
    const std::function<void(std::string)> m_cannotWrite;
    std::mutex m_mutex;
    std::condition_variable_any m_queued;
    std::deque<Job> m_jobs;
    // The worker's alone.
    report::ImageCheck m_images;
    bool m_failureSaid = false;
    // Last, so that it is joined before the rest goes.
    std::jthread m_worker;
};

}  // namespace kestrel

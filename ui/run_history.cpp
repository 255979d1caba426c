// The run log's folder and file are the user's alone: a link, a FIFO or a device in their place is
// refused, and an entry goes in whole or not at all.
#include "run_history.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "engine/caught_reason.h"
#include "engine/expected.h"
#include "engine/messages.h"
#include "posix/append_entry.h"
#include "report/json_text.h"
#include "report/private_file.h"
#include "report/xdg_folder.h"

namespace kestrel {

namespace {

std::string Reason(const std::string& why) {
    return Filled(TEXT_RUN_LOG_NOT_WRITTEN, {why});
}

// Why the line was not appended in full, and the log is as it was.
Expected<void, std::string> AppendToLog(const std::string& path, const std::string& line) {
    if (path.empty()) {
        return std::string(TEXT_RUN_LOG_NO_FOLDER);
    }
    if (const auto made = MakePrivateFolders(std::filesystem::path(path).parent_path()); !made) {
        return Reason(made.error().text);
    }
    // Without blocking: a FIFO with no reader would otherwise hold the log's worker, and with it
    // the window's close, for ever.
    const auto fd = OpenPrivateFile(path, O_RDWR | O_CREAT | O_APPEND);
    if (!fd) {
        return Reason(fd.error().text);
    }
    if (!AppendEntry(fd->Get(), line)) {
        return Reason(Filled(TEXT_CANNOT_WRITE, {path, std::strerror(errno)}));
    }
    return {};
}

}  // namespace

std::string RunHistoryPath() {
    const std::string stateHome = XdgBaseFolder("XDG_STATE_HOME", ".local/state");
    return stateHome.empty() ? std::string() : stateHome + "/kestrel/runs.jsonl";
}

RunHistory::RunHistory(std::string path, std::function<void(std::string)> cannotWrite)
    : m_path(std::move(path)),
      m_cannotWrite(std::move(cannotWrite)),
      m_worker([this](std::stop_token stop) { Work(stop); }) {}

RunHistory::~RunHistory() {
    m_worker.request_stop();
}

void RunHistory::StartRun(report::ImageCheck images) {
    Queue([this, images = std::move(images)](std::stop_token stop) mutable {
        report::HashHeldImages(images, [&stop] { return stop.stop_requested(); });
        m_images = std::move(images);
    });
}

void RunHistory::EndRun(report::RunReport report) {
    Queue([this, report = std::move(report)](std::stop_token) mutable {
        report.images = std::move(m_images);
        m_images = {};
        Append(report);
    });
}

void RunHistory::AppendUnit(run::UnitEnd end) {
    Queue([this, end = std::move(end)](std::stop_token) {
        AppendLine(report::JsonText(run::UnitRecordJson(end, m_images)) + "\n");
    });
}

void RunHistory::WithImages(std::function<void(const report::ImageCheck& images)> job) {
    Queue([this, job = std::move(job)](std::stop_token) { job(m_images); });
}

void RunHistory::LogRefused(report::RunReport report) {
    Queue([this, report = std::move(report)](std::stop_token) { Append(report); });
}

void RunHistory::EndWatch() {
    Queue([this](std::stop_token) { m_images = {}; });
}

void RunHistory::Queue(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_queued.notify_one();
}

void RunHistory::Work(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (true) {
        // A stop still lets the queued jobs run, so that no run goes unlogged.
        m_queued.wait(lock, stop, [this] { return !m_jobs.empty(); });
        if (m_jobs.empty()) {
            return;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        lock.unlock();
        // A job that breaks off (memory for a report that could not be had) costs its entry
        // alone, said as any entry that cannot be written is; the worker goes on.
        try {
            job(stop);
        } catch (...) {
            SayJobBrokeOff();
        }
        lock.lock();
    }
}

void RunHistory::Append(const report::RunReport& report) {
    AppendLine(report::JsonText(report::ReportJson(report)) + "\n");
}

void RunHistory::AppendLine(const std::string& line) {
    if (const auto appended = AppendToLog(m_path, line); !appended) {
        SayCannotWrite(appended.error());
    }
}

void RunHistory::SayJobBrokeOff() noexcept {
    try {
        SayCannotWrite(Reason(std::string(CaughtReason())));
    } catch (...) {
        // Not even the reason could be had: the log goes on without the word.
    }
}

void RunHistory::SayCannotWrite(std::string why) noexcept {
    if (m_failureSaid) {
        return;
    }
    m_failureSaid = true;
    try {
        m_cannotWrite(std::move(why));
    } catch (...) {
        // Nobody can be told: the log goes on without the word.
    }
}

}  // namespace kestrel

// Files are written as their bytes arrive; a group's log line is written before its reply goes out,
// so a host that has its reply finds the group on disk.
#include "sim/received_files.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <system_error>

#include "report/json_text.h"

namespace kestrel::sim {

namespace {

// Turns the boot loader's callbacks into files and JSON log lines. BeginSession clears the folder
// except for the log; within a group, OnGroupStart resets the time and the name list, OnFileStart
// opens a file, OnData appends to it, and OnGroupEnd closes it and logs what the calls before it
// gathered. The one open stream and the name list are shared by these calls without a lock, so
// they must come in this order and from one thread.
constexpr std::size_t MAX_FILE_NAME = 255;
constexpr const char* LOG_NAME = "log.jsonl";

// Pads to at least two digits and never cuts: 7 gives 07, 123 stays 123.
std::string TwoDigits(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", number);
    return text;
}

// UTC, to the millisecond: 2024-05-01T12:00:00.123Z.
std::string IsoTime(std::chrono::system_clock::time_point time) {
    const auto sinceEpoch = time.time_since_epoch();
    const std::time_t seconds =
        std::chrono::duration_cast<std::chrono::seconds>(sinceEpoch).count();
    // The part strftime cannot print: 1714564800123 ms since the epoch leaves 123 here, and
    // 1714564800 goes into seconds.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    char withMillis[40];
    std::snprintf(withMillis, sizeof withMillis, "%s.%03dZ", text, static_cast<int>(millis));
    return withMillis;
}

}  // namespace

Expected<void, std::string> MakeReceivedFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error && !std::filesystem::is_directory(folder, error)) {
        error = std::make_error_code(std::errc::not_a_directory);
    }
    if (!error && ::access(folder.c_str(), W_OK | X_OK) != 0) {
        error = std::error_code(errno, std::generic_category());
    }
    if (error) {
        return "cannot keep what the devices receive in " + folder.string() + ": " +
               error.message();
    }
    return {};
}

// Group 3 named chain.lst with region NK as its image 1 gives 03_chain.lst.1_NK. Without region
// names, file is not used. Slashes are replaced so that the name cannot lead into another folder.
std::string ReceivedFileName(const ReceivedGroup& group, int file) {
    std::string name = TwoDigits(group.index) + "_" + group.name;
    if (!group.regionNames.empty()) {
        name.append(".").append(std::to_string(file)).append("_").append(group.regionNames[file]);
    }
    std::replace(name.begin(), name.end(), '/', '_');
    name.resize(std::min(name.size(), MAX_FILE_NAME));
    return name;
}

// A failure here does not throw.
ReceivedFiles::ReceivedFiles(std::filesystem::path folder) : m_folder(std::move(folder)) {
    std::error_code error;
    std::filesystem::create_directories(m_folder, error);
}

void ReceivedFiles::BeginSession() {
    ++m_session;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(m_folder, error), end;
         !error && entries != end; entries.increment(error)) {
        if (entries->path().filename() != LOG_NAME) {
            // Kept apart from error, which ends the loop: one entry that cannot be removed does
            // not keep the rest from being tried.
            std::error_code ignored;
            std::filesystem::remove(entries->path(), ignored);
        }
    }
}

void ReceivedFiles::LogSessionProblem(const std::string& problem) {
    AppendLogLine(
        report::JsonText(nlohmann::json{{"session", m_session},
                                        {"problem", problem},
                                        {"time", IsoTime(std::chrono::system_clock::now())}}));
}

void ReceivedFiles::OnGroupStart(const ReceivedGroup&) {
    m_groupStart = std::chrono::system_clock::now();
    m_fileNames.clear();
}

void ReceivedFiles::OnFileStart(const ReceivedGroup& group, int file) {
    m_fileNames.push_back(ReceivedFileName(group, file));
    // open() fails on a stream that is still open, so the file before is closed first. Closing a
    // stream that is not open sets its fail bit, which a successful open clears.
    m_file.close();
    m_file.open(m_folder / m_fileNames.back(), std::ios::binary | std::ios::trunc);
}

void ReceivedFiles::OnData(const ReceivedGroup&, int, std::span<const std::uint8_t> bytes) {
    m_file.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
}

void ReceivedFiles::OnGroupEnd(const ReceivedGroup& group) {
    // Flushes the last file before the log line that names it is written.
    m_file.close();
    nlohmann::json line = {
        {"session", m_session},
        {"group", group.index},
        {"name", group.name},
        {"length", group.length},
        {"checksumReceived", group.complete ? nlohmann::json(group.checksumReceived) : nullptr},
        {"checksumComputed", group.checksumComputed},
        {"reply", group.reply},
        {"complete", group.complete},
        {"files", m_fileNames},
        {"start", IsoTime(m_groupStart)},
        {"end", IsoTime(std::chrono::system_clock::now())},
    };
    // These two keys appear only when they have something to say, so a reader of the log must
    // expect them to be absent.
    if (!group.regionNames.empty()) {
        line["regions"] = group.regionNames;
    }
    if (!group.problem.empty()) {
        line["problem"] = group.problem;
    }
    AppendLogLine(report::JsonText(line));
}

void ReceivedFiles::AppendLogLine(const std::string& line) {
    // Opened for each line and closed on return, so the line has left the stream's buffer before
    // the caller goes on; append mode keeps the earlier sessions.
    std::ofstream log(m_folder / LOG_NAME, std::ios::binary | std::ios::app);
    log << line << '\n';
}

}  // namespace kestrel::sim

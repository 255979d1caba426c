// Reads go by pread on the appending fd, each up to the durable end: a record whose append was
// cut back after a failed fdatasync is never seen, so none is published that the run counts lost.
#include "publish/outbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "posix/append_entry.h"
#include "posix/replace_file.h"
#include "report/private_file.h"
#include "report/xdg_folder.h"

namespace kestrel::publish {

namespace {

// The umask narrows this when open makes the file: with a umask of 022 the outbox comes out 0644.
// A file already there keeps its own mode.
constexpr mode_t RECORDS_MODE = 0666;
constexpr std::size_t READ_CHUNK = 64 * 1024;

std::string CannotOpen(const std::string& path, const std::string& why) {
    return "the outbox '" + path + "' cannot be opened: " + why;
}

// The parser alone would accept any JSON value, such as 12 or [], so the opening brace is asked
// for too. An empty line fails at the brace, and a torn start joined to the next record, like
// {"a":{"a":1}, fails in the parser.
bool IsRecord(std::string_view text) {
    return text.starts_with('{') && nlohmann::json::accept(text);
}

// The line end shows that the number is complete: "12" left of "1234\n" would otherwise pass as a
// smaller mark. Digits must fill the rest, so "12x\n", a lone line end and a number too big for 64
// bits all give nullopt.
std::optional<std::uint64_t> ParseMark(std::string_view text) {
    if (!text.ends_with('\n')) {
        return std::nullopt;
    }
    text.remove_suffix(1);
    std::uint64_t offset = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), offset);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return offset;
}

std::uint64_t FileSize(int fd) {
    struct stat facts {};
    return ::fstat(fd, &facts) == 0 ? static_cast<std::uint64_t>(facts.st_size) : 0;
}

}  // namespace

std::string StationOutboxPath(const std::string& station) {
    const std::string stateHome = XdgBaseFolder("XDG_STATE_HOME", ".local/state");
    return stateHome.empty() ? std::string() : stateHome + "/kestrel/" + station + "/outbox.jsonl";
}

Expected<Outbox, std::string> Outbox::Open(const std::string& path) {
    // Opened for both reading and writing, as this one descriptor serves the appends and
    // ReadLines.
    UniqueFd fd(
        ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK, RECORDS_MODE));
    struct stat facts {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &facts) != 0) {
        return CannotOpen(path, std::strerror(errno));
    }
    if (!S_ISREG(facts.st_mode)) {
        return CannotOpen(path, "records wait for the broker in a regular file, and it is none");
    }
    // The file's own permission bits are kept for WriteMark, so that an outbox of mode 0640 gets a
    // mark of mode 0640.
    return Outbox(path, std::move(fd), facts.st_mode & 0777);
}

Expected<Outbox, std::string> Outbox::OpenForStation(const std::string& station) {
    const std::string path = StationOutboxPath(station);
    if (path.empty()) {
        return CannotOpen("outbox.jsonl", "neither XDG_STATE_HOME nor HOME names a folder");
    }
    if (const auto made = MakePrivateFolders(std::filesystem::path(path).parent_path()); !made) {
        return CannotOpen(path, made.error().text);
    }
    auto fd = OpenPrivateFile(path, O_RDWR | O_CREAT | O_APPEND);
    if (!fd) {
        return CannotOpen(path, fd.error().text);
    }
    return Outbox(path, std::move(*fd), 0600);
}

// The mutex and the atomic live on the heap because neither can be moved, while an Outbox can; one
// that was moved from holds null pointers and must not be appended to or read. m_fd is declared
// before m_durableEnd and so is already set when FileSize asks it; records of earlier runs count
// as durable from the start.
Outbox::Outbox(std::string path, UniqueFd fd, mode_t mode)
    : m_path(std::move(path)),
      m_fd(std::move(fd)),
      m_mode(mode),
      m_appending(std::make_unique<std::mutex>()),
      m_durableEnd(std::make_unique<std::atomic<std::uint64_t>>(FileSize(m_fd.Get()))) {}

Outbox::Outbox(Outbox&&) noexcept = default;
Outbox& Outbox::operator=(Outbox&&) noexcept = default;
Outbox::~Outbox() = default;

std::optional<std::string> Outbox::Append(std::string_view line) {
    std::lock_guard lock(*m_appending);
    if (!AppendEntry(m_fd.Get(), line)) {
        return "a record could not be written to the outbox '" + m_path +
               "': " + std::strerror(errno);
    }
    // Moved only after the append has succeeded and still under the lock, so a slower thread
    // cannot put an older, smaller end over a newer one. The release store pairs with the acquire
    // load in DurableEnd.
    m_durableEnd->store(FileSize(m_fd.Get()), std::memory_order_release);
    return std::nullopt;
}

std::uint64_t Outbox::DurableEnd() const {
    return m_durableEnd->load(std::memory_order_acquire);
}

Expected<std::uint64_t, std::string> Outbox::StartMark() {
    const std::uint64_t end = DurableEnd();
    const UniqueFd fd(::open(MarkPath().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.IsOpen()) {
        // Only a missing mark means a first start. With another error, such as no permission,
        // taking the end as the mark would skip records that were never delivered.
        if (errno != ENOENT) {
            return "the delivered mark '" + MarkPath() +
                   "' cannot be read: " + std::strerror(errno);
        }
        // Written at once: if this run ended without a mark, the next start would take the larger
        // end of that time and skip what this run left undelivered.
        if (auto failure = WriteMark(end)) {
            return *failure;
        }
        return end;
    }
    char text[32] = {};
    const ssize_t got = ::read(fd.Get(), text, sizeof text);
    const auto mark =
        got > 0 ? ParseMark(std::string_view(text, static_cast<std::size_t>(got))) : std::nullopt;
    // A mark that cannot be read sends all again: a repeat is dropped by its unitId, a loss is
    // for ever.
    if (!mark || *mark > end) {
        // With an outbox of 500 bytes, a mark of 800 starts again from 0, while a mark of 500 is
        // kept and means that nothing waits.
        return std::uint64_t{0};
    }
    return *mark;
}

std::optional<std::string> Outbox::WriteMark(std::uint64_t offset) {
    ReplacementFile mark(MarkPath(), ".partial-");
    const bool placed = mark.IsOpen() && ::fchmod(mark.Get(), m_mode) == 0 &&
                        mark.Write(std::to_string(offset) + "\n") && mark.Place();
    if (placed) {
        return std::nullopt;
    }
    return "cannot write " + MarkPath() + ": " + std::strerror(errno);
}

// offset must be the start of a line, or the first line returned is only a tail. at is where the
// next chunk is read, and pendingStart is where the line being gathered began, which may lie
// chunks earlier.
std::vector<OutboxLine> Outbox::ReadLines(std::uint64_t offset, std::size_t maxLines) const {
    std::vector<OutboxLine> lines;
    const std::uint64_t end = DurableEnd();
    std::string pending;
    std::uint64_t pendingStart = offset;
    std::string chunk(READ_CHUNK, '\0');
    std::uint64_t at = offset;
    while (lines.size() < maxLines && at < end) {
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(READ_CHUNK, end - at));
        const ssize_t got = ::pread(m_fd.Get(), chunk.data(), want, static_cast<off_t>(at));
        // An error ends the reading just as the end of the file does: the caller gets the lines
        // gathered so far.
        if (got <= 0) {
            break;
        }
        std::string_view view(chunk.data(), static_cast<std::size_t>(got));
        at += static_cast<std::uint64_t>(got);
        // The limit is tested here too, since one chunk can hold many lines. What is left of the
        // chunk is dropped, and a later call reads it again from the last line's end.
        while (lines.size() < maxLines) {
            const std::size_t lineEnd = view.find('\n');
            if (lineEnd == std::string_view::npos) {
                pending.append(view);
                break;
            }
            pending.append(view.substr(0, lineEnd));
            view.remove_prefix(lineEnd + 1);
            OutboxLine& line = lines.emplace_back();
            line.start = pendingStart;
            // The 1 is for the line end, which pending leaves out: the 7 bytes {"a":1} from offset
            // 100 end at 108, where the next line starts.
            line.end = pendingStart + pending.size() + 1;
            line.isRecord = IsRecord(pending);
            line.text = std::move(pending);
            pending.clear();
            pendingStart = line.end;
        }
    }
    return lines;
}

std::size_t Outbox::RecordsFrom(std::uint64_t offset) const {
    constexpr std::size_t BATCH = 1024;
    std::size_t records = 0;
    while (true) {
        const std::vector<OutboxLine> lines = ReadLines(offset, BATCH);
        for (const OutboxLine& line : lines) {
            records += line.isRecord ? 1 : 0;
        }
        // A short batch means that the end was reached. 2048 lines take three calls, the last of
        // them returning none.
        if (lines.size() < BATCH) {
            return records;
        }
        offset = lines.back().end;
    }
}

}  // namespace kestrel::publish

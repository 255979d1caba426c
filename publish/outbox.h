// The outbox: every record that is published, appended whole and on the disk before anything
// else sees it, and beside it the mark up to which the broker has acknowledged every one.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expected.h"
#include "posix/unique_fd.h"

namespace kestrel::publish {

// One whole line of the outbox, as the publisher reads it.
struct OutboxLine {
    std::uint64_t start = 0;
    // Just past its line end: where the mark moves once the line is delivered.
    std::uint64_t end = 0;
    // Without the line end.
    std::string text;
    // False for a line that is not one whole JSON object (empty, or torn by a crash and closed by
    // the next record's line end): passed over, never published.
    bool isRecord = false;
};

// $XDG_STATE_HOME/kestrel/<station>/outbox.jsonl ($HOME/.local/state/... when XDG_STATE_HOME is
// not an absolute path); empty when neither names a folder.
std::string StationOutboxPath(const std::string& station);

class Outbox {
public:
    // A regular file the operator named (the unit records of --watch --json FILE), made when it
    // is not there; why not when it cannot be opened or is no regular file.
    static Expected<Outbox, std::string> Open(const std::string& path);
    // StationOutboxPath(station), its folders made 0700 and the file 0600, the user's alone, as
    // the run log is.
    static Expected<Outbox, std::string> OpenForStation(const std::string& station);

    Outbox(Outbox&&) noexcept;
    Outbox& operator=(Outbox&&) noexcept;
    ~Outbox();

    const std::string& Path() const { return m_path; }
    std::string MarkPath() const { return m_path + ".delivered"; }

    // Any thread: line (ending in its line end) appended whole and fdatasync'd, or why not (the
    // outbox is then as it was).
    std::optional<std::string> Append(std::string_view line);
    // Where the records on the disk end: only what Append made durable is ever read.
    std::uint64_t DurableEnd() const;

    // The delivered mark as it stands; when there is none (records from before publishing was
    // asked for), the outbox's end, written as the mark. 0 when the mark lies past the end, as
    // the outbox was then replaced and all it holds is new. Why not when the mark cannot be had.
    Expected<std::uint64_t, std::string> StartMark();
    // Writes the mark (a decimal number and a line end) whole, then renames it into place.
    std::optional<std::string> WriteMark(std::uint64_t offset);
    // Up to maxLines whole lines from offset, below DurableEnd(); a line without its line end yet
    // is not read.
    std::vector<OutboxLine> ReadLines(std::uint64_t offset, std::size_t maxLines) const;
    // How many records lie between offset and DurableEnd().
    std::size_t RecordsFrom(std::uint64_t offset) const;

private:
    Outbox(std::string path, UniqueFd fd, mode_t mode);

    std::string m_path;
    UniqueFd m_fd;
    mode_t m_mode = 0600;
    // Held by Append, so that DurableEnd follows the appends in their order.
    std::unique_ptr<std::mutex> m_appending;
    std::unique_ptr<std::atomic<std::uint64_t>> m_durableEnd;
};

}  // namespace kestrel::publish

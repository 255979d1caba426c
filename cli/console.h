// Standard error shared by every thread: whole lines, and on a terminal a block redrawn in place.
// What cannot be written (standard error closed, full or a broken pipe) is dropped, and so is
// what a reader that stopped reading leaves no room for: no thread ever waits on its reader.
#pragma once

#include <cstddef>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "posix/output_queue.h"

namespace kestrel::cli {

// "[  12.345] row 3: text"; a row outside the device rows is shown as the program's own line.
std::string RowLine(double seconds, int row, std::string_view text);
// "[  12.345] port dev3: text"
std::string LabelledLine(double seconds, std::string_view label, std::string_view text);

// One line for the terminal, whose names and paths may come from files and devices: as
// ReadableBytes shows it, so that no byte of it moves the cursor, erases or begins a line of its
// own (a line end or a tab in a name is \x0A or \x09).
std::string TerminalLine(std::string_view line);
// Text of several lines of the program's own (its help, a usage error): each of its lines as
// TerminalLine shows it, its line ends kept.
std::string TerminalText(std::string_view text);

class Console {
public:
    // terminal: out is a terminal, so the live block may be redrawn with cursor movements; quiet:
    // progress is left out, and only what PrintLine says is shown.
    Console(std::FILE* out, bool terminal, bool quiet = false);
    // Gives what still waits for the reader a short, bounded time to go out.
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    bool IsTerminal() const { return m_terminal; }
    // The terminal's columns as it tells them now; 80 when it does not, or off a terminal.
    std::size_t Width() const;
    // One line (TerminalLine of it), at once; on a terminal it goes above the live block, which is
    // drawn again.
    void PrintLine(std::string_view line);
    // A line of progress: as PrintLine, but not when quiet.
    void PrintProgress(std::string_view line);
    // An error or a warning: as PrintLine, after the program's name, so that a log's problems are
    // found by it.
    void PrintProblem(std::string_view line);
    // Terminal only: replaces the lines at the bottom that are redrawn in place (each shown as
    // TerminalLine, and cut should it be as wide as the terminal: fit them to Width first).
    void DrawLiveBlock(std::vector<std::string> lines);
    // Leaves the last block on the screen as ordinary lines; later lines go below it.
    void EndLiveBlock();
    // The warning that lines were left out because the reader did not read them; nullopt when
    // none was.
    std::optional<std::string> LeftOutWarning();

private:
    // The text that erases the block drawn last, and the text that draws the current one.
    std::string EraseLiveBlock();
    std::string LiveBlock();
    // Under m_mutex: the warning line, once, when lines were left out and the reader has taken
    // everything since.
    std::string DueWarning();
    // Under m_mutex: queues text, which draws the live block as m_drawnLines says; when it is left
    // out, the screen still shows drawnBefore lines of it.
    void Put(std::string text, std::size_t drawnBefore);
    std::string WarningText() const;

    std::mutex m_mutex;
    std::FILE* m_out;
    OutputQueue m_queue;
    std::size_t m_leftOut = 0;
    bool m_leftOutSaid = false;
    bool m_terminal;
    bool m_quiet;
    std::vector<std::string> m_liveLines;
    std::size_t m_drawnLines = 0;
};

}  // namespace kestrel::cli

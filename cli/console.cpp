// Line output under one lock; the live block is erased with ANSI cursor movements and redrawn.
// Each change is one write, and a write that fails is dropped: the run never waits for its output.
#include "cli/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cli/cli_options.h"
#include "cli/standard_streams.h"
#include "cli/text_columns.h"
#include "engine/name_field.h"

namespace kestrel::cli {

namespace {

// A terminal that does not say its width, and any other output.
constexpr std::size_t FALLBACK_WIDTH = 80;

}  // namespace

std::string RowLine(double seconds, int row, std::string_view text) {
    if (row < 0) {
        return fmt::format("[{:9.3f}] {}", seconds, text);
    }
    return LabelledLine(seconds, fmt::format("row {}", row), text);
}

std::string LabelledLine(double seconds, std::string_view label, std::string_view text) {
    return fmt::format("[{:9.3f}] {}: {}", seconds, label, text);
}

std::string TerminalLine(std::string_view line) {
    return ReadableBytes(line);
}

std::string TerminalText(std::string_view text) {
    std::string shown;
    for (;;) {
        const auto end = text.find('\n');
        shown += TerminalLine(text.substr(0, end));
        if (end == std::string_view::npos) {
            return shown;
        }
        shown += '\n';
        text.remove_prefix(end + 1);
    }
}

void Console::PrintLine(std::string_view line) {
    std::lock_guard lock(m_mutex);
    std::string text = EraseLiveBlock();
    text += TerminalLine(line);
    text += '\n';
    text += LiveBlock();
    WriteText(m_out, text);
}

void Console::PrintProgress(std::string_view line) {
    if (!m_quiet) {
        PrintLine(line);
    }
}

void Console::PrintProblem(std::string_view line) {
    std::string named(PROGRAM_NAME);
    named += ": ";
    named += line;
    PrintLine(named);
}

void Console::DrawLiveBlock(std::vector<std::string> lines) {
    if (!m_terminal || m_quiet) {
        return;
    }
    std::lock_guard lock(m_mutex);
    std::string text = EraseLiveBlock();
    m_liveLines = std::move(lines);
    text += LiveBlock();
    WriteText(m_out, text);
}

void Console::EndLiveBlock() {
    std::lock_guard lock(m_mutex);
    m_liveLines.clear();
    m_drawnLines = 0;
}

std::string Console::EraseLiveBlock() {
    if (m_drawnLines == 0) {
        return {};
    }
    // To the start of the block's first line, then clear to the end of the screen.
    std::string erase = fmt::format("\x1b[{}F\x1b[J", m_drawnLines);
    m_drawnLines = 0;
    return erase;
}

std::size_t Console::Width() const {
    winsize size{};
    if (m_terminal && ioctl(fileno(m_out), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) {
        return size.ws_col;
    }
    return FALLBACK_WIDTH;
}

std::string Console::LiveBlock() {
    const std::size_t width = Width();
    std::string block;
    for (const std::string& line : m_liveLines) {
        // Cut to fewer columns than the terminal's, should a line still be wider: one that wrapped
        // would leave the block taller than its line count, and its erasing short.
        block += FirstColumns(TerminalLine(line), width - 1);
        block += '\n';
    }
    m_drawnLines = m_liveLines.size();
    return block;
}

}  // namespace kestrel::cli

// Line output under one lock; the live block is erased with ANSI cursor movements and redrawn.
// Each change is one text for the output queue, which writes it whole or not at all: the run never
// waits for its output.
#include "cli/console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "cli/cli_options.h"
#include "cli/text_columns.h"
#include "engine/name_field.h"
#include "run/ticks_and_limits.h"

namespace kestrel::cli {

namespace {

// A terminal that does not say its width, and any other output.
constexpr std::size_t FALLBACK_WIDTH = 80;
// Texts that wait for a reader that is slow, beyond what its pipe holds; once as many wait, the
// reader has stopped, and later ones are left out until it reads again.
constexpr std::size_t MAX_WAITING_TEXTS = 16;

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

Console::Console(std::FILE* out, bool terminal, bool quiet)
    : m_out(out), m_queue(fileno(out), MAX_WAITING_TEXTS), m_terminal(terminal), m_quiet(quiet) {}

Console::~Console() {
    m_queue.Drain(run::FINAL_DRAIN_LIMIT);
    std::lock_guard lock(m_mutex);
    if (const std::string warning = DueWarning(); !warning.empty()) {
        m_queue.Offer(warning);
        m_queue.Drain(run::FINAL_DRAIN_LIMIT);
    }
}

void Console::PrintLine(std::string_view line) {
    std::lock_guard lock(m_mutex);
    const std::size_t drawnBefore = m_drawnLines;
    std::string text = EraseLiveBlock();
    text += DueWarning();
    text += TerminalLine(line);
    text += '\n';
    text += LiveBlock();
    Put(std::move(text), drawnBefore);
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
    const std::size_t drawnBefore = m_drawnLines;
    std::string text = EraseLiveBlock();
    text += DueWarning();
    m_liveLines = std::move(lines);
    text += LiveBlock();
    Put(std::move(text), drawnBefore);
}

void Console::EndLiveBlock() {
    std::lock_guard lock(m_mutex);
    m_liveLines.clear();
    m_drawnLines = 0;
}

std::optional<std::string> Console::LeftOutWarning() {
    std::lock_guard lock(m_mutex);
    return m_leftOut > 0 ? std::optional(WarningText()) : std::nullopt;
}

std::string Console::WarningText() const {
    return fmt::format("{} line{} of standard error left out: it was not read in time", m_leftOut,
                       m_leftOut == 1 ? "" : "s");
}

std::string Console::DueWarning() {
    if (m_leftOut == 0 || m_leftOutSaid || m_queue.Waiting() > 0) {
        return {};
    }
    m_leftOutSaid = true;
    return fmt::format("{}: warning: {}\n", PROGRAM_NAME, WarningText());
}

void Console::Put(std::string text, std::size_t drawnBefore) {
    if (!m_queue.Offer(std::move(text))) {
        ++m_leftOut;
        m_drawnLines = drawnBefore;
    }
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

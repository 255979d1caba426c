// Off a terminal, when a device's next plain progress line is due: a log that is read later, or
// by a program, still hears of each device at a steady rate, however long a file or a flash takes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "engine/constants.h"

namespace kestrel::cli {

// A line every so many seconds of the run clock, or at every step of a file part's percentage.
inline constexpr double PLAIN_LINE_SECONDS = 5.0;
inline constexpr int PLAIN_LINE_STEP_PERCENT = 10;

// Main thread only.
class ProgressPace {
public:
    // Whether row's line is due at seconds: PLAIN_LINE_SECONDS after its last line, or once its
    // file part's percent (none outside a file's data) has crossed another step. A state text not
    // seen before was printed as the state's own line just now, so no line is due then; a due line
    // counts as printed.
    bool Due(int row, double seconds, std::string_view stateText, std::optional<int> percent);
    // When row's current state text was first seen.
    double TextSince(int row) const;

private:
    struct RowPace {
        std::string stateText;
        double textSince = 0.0;
        double lastLine = 0.0;
        int step = 0;
    };

    std::array<std::optional<RowPace>, MAX_DEVICES> m_rows;
};

}  // namespace kestrel::cli

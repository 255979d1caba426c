// What each row last said and when, kept on the main thread, which alone prints these lines.
#include "cli/progress_pace.h"

namespace kestrel::cli {

bool ProgressPace::Due(int row, double seconds, std::string_view stateText,
                       std::optional<int> percent) {
    if (row < 0 || row >= MAX_DEVICES) {
        return false;
    }
    std::optional<RowPace>& pace = m_rows[static_cast<std::size_t>(row)];
    const int step = percent.value_or(0) / PLAIN_LINE_STEP_PERCENT;
    // A percentage that fell is a new file part whose state texts went by between two looks.
    if (!pace || pace->stateText != stateText || step < pace->step) {
        pace = RowPace{std::string(stateText), seconds, seconds, step};
        return false;
    }
    if (step == pace->step && seconds - pace->lastLine < PLAIN_LINE_SECONDS) {
        return false;
    }
    pace->lastLine = seconds;
    pace->step = step;
    return true;
}

double ProgressPace::TextSince(int row) const {
    if (row < 0 || row >= MAX_DEVICES) {
        return 0.0;
    }
    const std::optional<RowPace>& pace = m_rows[static_cast<std::size_t>(row)];
    return pace ? pace->textSince : 0.0;
}

}  // namespace kestrel::cli

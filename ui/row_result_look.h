// How a row's state text shows its unit's result from across the room: white on green for a unit
// that passed, white on red for one that failed, faded and slanted once its device has left. The
// words stay, so the colour is never the only sign; no control moves.
#pragma once

#include <QColor>
#include <QWidget>

namespace kestrel {

enum class RowResult { None, Passed, Failed };

inline const QColor PASSED_BACKGROUND = QColor(0x2E, 0x7D, 0x32);
inline const QColor FAILED_BACKGROUND = QColor(0xC6, 0x28, 0x28);

// stateText shows result; deviceLeft fades it. RowResult::None with no departure is the text as
// the template made it.
void ShowRowResult(QWidget& stateText, RowResult result, bool deviceLeft);

}  // namespace kestrel

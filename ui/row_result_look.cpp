// A palette and a font on the one label: nothing is laid out again.
#include "row_result_look.h"

#include <QFont>
#include <QPalette>

namespace kestrel {

namespace {

// Half way to the window's own background: still green or red, plainly no longer on the bench.
QColor Faded(const QColor& colour, const QColor& background) {
    return QColor((colour.red() + background.red()) / 2, (colour.green() + background.green()) / 2,
                  (colour.blue() + background.blue()) / 2);
}

}  // namespace

void ShowRowResult(QWidget& stateText, RowResult result, bool deviceLeft) {
    // Reset first, so that the look below is taken from the window's, never from the last one.
    stateText.setPalette(QPalette());
    stateText.setFont(QFont());
    stateText.setAutoFillBackground(false);
    if (result == RowResult::None && !deviceLeft) {
        return;
    }
    QPalette palette = stateText.palette();
    QFont font = stateText.font();
    const QColor windowBackground = palette.color(QPalette::Window);
    if (result != RowResult::None) {
        const QColor& background =
            result == RowResult::Passed ? PASSED_BACKGROUND : FAILED_BACKGROUND;
        palette.setColor(QPalette::Window,
                         deviceLeft ? Faded(background, windowBackground) : background);
        palette.setColor(QPalette::WindowText, deviceLeft ? QColor(Qt::black) : QColor(Qt::white));
        font.setBold(true);
        stateText.setAutoFillBackground(true);
    } else {
        palette.setColor(QPalette::WindowText,
                         palette.color(QPalette::Disabled, QPalette::WindowText));
    }
    font.setItalic(deviceLeft);
    stateText.setPalette(palette);
    stateText.setFont(font);
}

}  // namespace kestrel

// Middle elision by the label's own font metrics, redone whenever the text or the width changes.
#include "elided_label.h"

#include <QPainter>
#include <QStyle>

namespace kestrel {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setWordWrap(false);
    setTextFormat(Qt::PlainText);
}

void ElidedLabel::SetWholeText(const QString& text) {
    setText(text);
    UpdateToolTip();
}

QString ElidedLabel::DisplayedText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    style()->drawItemText(&painter, contentsRect(), static_cast<int>(alignment()), palette(),
                          isEnabled(), DisplayedText(), foregroundRole());
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    UpdateToolTip();
}

void ElidedLabel::UpdateToolTip() {
    setToolTip(DisplayedText() == text() ? QString() : text());
}

}  // namespace kestrel

// A one-line static text for texts that may outgrow it, such as a row's state with a file name.
#pragma once

#include <QLabel>

namespace kestrel {

// Never wraps: a text too wide for the label is drawn elided in the middle, so that both the
// start and the end of a file name stay in view, and the whole text becomes its tool tip.
// text() keeps the whole text.
class ElidedLabel final : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent);

    void SetWholeText(const QString& text);
    // The text as it is drawn.
    QString DisplayedText() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void UpdateToolTip();
};

}  // namespace kestrel

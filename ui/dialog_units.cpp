// Dialog units: a quarter of the average character width across, an eighth of the height down.
#include "dialog_units.h"

#include <QFontMetrics>

namespace kestrel {

namespace {

// a × b ÷ c rounded half away from zero, as dialog layouts have always rounded.
int ScaleRounded(int a, int b, int c) {
    const long long product = static_cast<long long>(a) * b;
    const long long half = c / 2;
    return static_cast<int>(product >= 0 ? (product + half) / c : (product - half) / c);
}

}  // namespace

DialogBaseUnits BaseUnitsOf(const QFont& font) {
    const QFontMetrics metrics(font);
    const int alphabetWidth = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    return {(alphabetWidth / 26 + 1) / 2, metrics.height()};
}

QRect MapDialogRect(const DialogRect& rect, DialogBaseUnits units) {
    const int left = ScaleRounded(rect.x, units.x, 4);
    const int top = ScaleRounded(rect.y, units.y, 8);
    const int width = ScaleRounded(rect.width, units.x, 4);
    const int height = ScaleRounded(rect.height, units.y, 8);
    return {left, top, width, height};
}

}  // namespace kestrel

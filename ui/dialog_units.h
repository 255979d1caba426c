// Converting dialog units to pixels with the dialog font's metrics, as dialog templates expect.
#pragma once

#include <QFont>
#include <QRect>

#include "dialog_template.h"

namespace kestrel {

// Pixels per 4 horizontal and per 8 vertical dialog units.
struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// x: the font's average width over the 52 Latin letters, rounded; y: the font's line height.
DialogBaseUnits BaseUnitsOf(const QFont& font);
// The pixel rectangle of a rectangle in dialog units.
QRect MapDialogRect(const DialogRect& rect, DialogBaseUnits units);

}  // namespace kestrel

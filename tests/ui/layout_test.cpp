// The window and the About box stand as their templates say, converted from dialog units.
#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <cmath>

#include "ui/c_about_dlg.h"
#include "ui/dialog_units.h"
#include "ui/kestrel_templates.h"
#include "ui/resource_ids.h"
#include "window_fixture.h"

namespace kestrel::test {
namespace {

// Checks that each control a dialog template lists exists as a widget of the right Qt class, with
// the text and pixel rectangle the template implies. Pixels and Expected redo the unit conversion
// apart from MapDialogRect; IsKind and TextOf read a widget's class and caption, and ExpectLaidOut
// combines them for one dialog. The DialogUnits tests pin the conversion with fixed numbers, while
// the Layout tests apply ExpectLaidOut to both dialogs and walk the main window's tab order.
int Pixels(int units, int base, int per) {
    return static_cast<int>(std::lround(static_cast<double>(units) * base / per));
}

// Width and height are converted on their own, not as the difference of two converted edges. With
// base {6, 13}, x 1 and width 5 become 2 and 8, so the right edge is 10, though 6 units alone
// would give 9.
QRect Expected(const DialogRect& rect, DialogBaseUnits base) {
    return {Pixels(rect.x, base.x, 4), Pixels(rect.y, base.y, 8), Pixels(rect.width, base.x, 4),
            Pixels(rect.height, base.y, 8)};
}

// Icons and labels are both QLabel, so the kind alone cannot tell them apart. A null widget
// matches no kind, as qobject_cast returns null for it.
bool IsKind(const QWidget* widget, ControlKind kind) {
    switch (kind) {
        case ControlKind::GroupBox:
            return qobject_cast<const QGroupBox*>(widget) != nullptr;
        case ControlKind::Label:
        case ControlKind::Icon:
            return qobject_cast<const QLabel*>(widget) != nullptr;
        case ControlKind::Edit:
            return qobject_cast<const QLineEdit*>(widget) != nullptr;
        case ControlKind::ProgressBar:
            return qobject_cast<const QProgressBar*>(widget) != nullptr;
        case ControlKind::PushButton:
        case ControlKind::DefaultPushButton:
            return qobject_cast<const QPushButton*>(widget) != nullptr;
    }
    return false;
}

QString TextOf(const QWidget* widget) {
    if (auto* group = qobject_cast<const QGroupBox*>(widget)) {
        return group->title();
    }
    if (auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->text();
    }
    if (auto* button = qobject_cast<const QPushButton*>(widget)) {
        return button->text();
    }
    return {};
}

// Every control of the template: a widget of its kind, with its text, where it belongs.
void ExpectLaidOut(const TemplateDialog& dialog, const DialogTemplate& dialogTemplate) {
    const DialogBaseUnits base = dialog.BaseUnits();
    // A zero base would shrink the expected rectangles to nothing. The assertion leaves only this
    // function, not the test that called it.
    ASSERT_GT(base.x, 0);
    ASSERT_GT(base.y, 0);
    EXPECT_EQ(dialog.size(),
              Expected({0, 0, dialogTemplate.width, dialogTemplate.height}, base).size());
    EXPECT_EQ(dialog.windowTitle(),
              QString::fromUtf8(dialogTemplate.caption.data(), dialogTemplate.caption.size()));
    // Geometry is relative to the parent, so only direct children share the template's
    // coordinates.
    const auto children = dialog.findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (const ControlTemplate& control : dialogTemplate.controls) {
        SCOPED_TRACE(::testing::Message() << "control " << control.id << " \"" << control.text
                                          << "\" at " << control.rect.x << "," << control.rect.y);
        QRect expected = Expected(control.rect, base);
        // An icon keeps its converted position but is 32 by 32 pixels whatever size the template
        // gives.
        if (control.kind == ControlKind::Icon) {
            expected.setSize({32, 32});
        }
        const QString text = QString::fromUtf8(control.text.data(), control.text.size());
        // The search goes by kind, place and text because controls with IDC_STATIC cannot be told
        // apart by id. Text is skipped for the kinds whose widget shows no template caption.
        const bool found = std::any_of(children.begin(), children.end(), [&](QWidget* child) {
            return IsKind(child, control.kind) && child->geometry() == expected &&
                   (control.kind == ControlKind::Edit || control.kind == ControlKind::Icon ||
                    control.kind == ControlKind::ProgressBar || TextOf(child) == text);
        });
        EXPECT_TRUE(found);
        if (control.id != IDC_STATIC) {
            ASSERT_NE(dialog.GetDlgItem(control.id), nullptr);
            EXPECT_EQ(dialog.GetDlgItem(control.id)->geometry(), expected);
        }
    }
}

TEST(DialogUnits, ConvertWithQuarterWidthAndEighthHeightRoundedHalfUp) {
    const DialogBaseUnits base{6, 13};
    EXPECT_EQ(MapDialogRect({0, 0, 406, 419}, base), QRect(0, 0, 609, 681));
    // 1 × 6 / 4 = 1.5 and 3 × 13 / 8 = 4.875 round up; 5 × 6 / 4 = 7.5 too.
    EXPECT_EQ(MapDialogRect({1, 3, 5, 8}, base), QRect(2, 5, 8, 13));
    // 367 × 13 / 8 = 596.375 rounds down, while 12 × 13 / 8 = 19.5 rounds up to 20.
    EXPECT_EQ(MapDialogRect({352, 367, 52, 12}, base), QRect(528, 596, 78, 20));
}

TEST(DialogUnits, BaseUnitsFollowTheFont) {
    QFont small;
    small.setPointSize(9);
    QFont large = small;
    large.setPointSize(18);
    const DialogBaseUnits smallUnits = BaseUnitsOf(small);
    const DialogBaseUnits largeUnits = BaseUnitsOf(large);
    // Only relations are checked, since the exact metrics depend on the fonts installed.
    EXPECT_GT(smallUnits.x, 0);
    EXPECT_GT(largeUnits.x, smallUnits.x);
    EXPECT_GT(largeUnits.y, smallUnits.y);
}

using Layout = WindowTest;

TEST_F(Layout, MainWindowControlsStandWhereTheTemplatePutsThem) {
    ExpectLaidOut(*window, MainWindowTemplate());
}

TEST_F(Layout, AboutBoxControlsStandWhereTheTemplatePutsThem) {
    CAboutDlg about(window.get());
    about.Create();
    ExpectLaidOut(about, AboutBoxTemplate());
}

TEST_F(Layout, OnlyButtonsAndPathBoxesTakeTheTabInTheTemplatesOrder) {
    const std::vector<int> order = {IDC_OPEN0, IDC_PATH0, IDC_DOWNLOAD, IDOK,      IDC_ABOUT,
                                    IDC_PATH2, IDC_PATH1, IDC_PATH3,    IDC_PATH4, IDC_OPEN1,
                                    IDC_OPEN2, IDC_OPEN3, IDC_OPEN4};
    std::vector<QWidget*> expected;
    for (const int id : order) {
        expected.push_back(window->GetDlgItem(id));
    }
    std::vector<QWidget*> chain;
    QWidget* widget = expected.front();
    // Qt's focus chain is a ring, so the walk ends when it is back at its start; testing the
    // condition first would end it at once.
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->parentWidget() == window.get()) {
            chain.push_back(widget);
        }
        widget = widget->nextInFocusChain();
    } while (widget != expected.front());
    EXPECT_EQ(chain, expected);
}

}  // namespace
}  // namespace kestrel::test

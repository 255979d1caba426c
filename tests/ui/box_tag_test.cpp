// A tagged box is closed with its tag alone: another row's boxes and untagged boxes stay up.
#include <gtest/gtest.h>

#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <map>
#include <optional>

#include "ui/c_about_dlg.h"

namespace kestrel::test {
namespace {

constexpr int WAIT_MS = 5000;

TEST(BoxTags, ClosingATagClosesItsBoxesAndNoOthers) {
    CAboutDlg dialog;
    dialog.Create();
    const std::map<QString, std::optional<int>> tags = {
        {"row 1", 1}, {"row 1 again", 1}, {"row 2", 2}, {"untagged", std::nullopt}};
    // Each box waits in a loop of its own until it is closed: the next opens inside it.
    for (const auto& [title, tag] : tags) {
        QTimer::singleShot(0, &dialog, [&dialog, title, tag] {
            dialog.MessageBox("text", title.toStdString(), QMessageBox::Warning,
                              TemplateDialog::BoxMode::Modeless, tag);
        });
    }
    std::map<QString, bool> upAfterClosingRow1;
    bool checked = false;
    QTimer::singleShot(0, &dialog, [&] {
        dialog.CloseBoxesTagged(1);
        for (QMessageBox* box : dialog.findChildren<QMessageBox*>()) {
            upAfterClosingRow1[box->windowTitle()] = box->isVisible();
        }
        for (QMessageBox* box : dialog.findChildren<QMessageBox*>()) {
            box->reject();
        }
        checked = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return checked; }, WAIT_MS));
    const std::map<QString, bool> expected = {
        {"row 1", false}, {"row 1 again", false}, {"row 2", true}, {"untagged", true}};
    EXPECT_EQ(upAfterClosingRow1, expected);
}

}  // namespace
}  // namespace kestrel::test

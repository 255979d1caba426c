// Qt's own texts follow the operator's language: Korean from Qt's translations, English as Qt's.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "ui/qt_translation.h"

namespace kestrel::test {
namespace {

QString QtsCancel() {
    return QCoreApplication::translate("QPlatformTheme", "Cancel");
}

TEST(QtTranslation, QtsOwnButtonsReadKoreanOnlyWhileTheLanguageIsKorean) {
    {
        const QtTranslation english(Language::English);
        EXPECT_EQ(QtsCancel(), "Cancel");
    }
    {
        const QtTranslation korean(Language::Korean);
        EXPECT_EQ(QtsCancel(), QStringLiteral("취소"));
    }
    EXPECT_EQ(QtsCancel(), "Cancel");
}

}  // namespace
}  // namespace kestrel::test

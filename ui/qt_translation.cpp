#include "qt_translation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>

namespace kestrel {

QtTranslation::QtTranslation(Language language) {
    if (language != Language::Korean) {
        return;
    }
    m_installed = m_translator.load(QLocale(QLocale::Korean, QLocale::SouthKorea), "qtbase", "_",
                                    QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                  QCoreApplication::installTranslator(&m_translator);
}

QtTranslation::~QtTranslation() {
    if (m_installed) {
        QCoreApplication::removeTranslator(&m_translator);
    }
}

}  // namespace kestrel

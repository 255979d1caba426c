// Qt's own texts (the file chooser's and the boxes' buttons) in the operator's language.
#pragma once

#include <QTranslator>

#include "engine/language.h"

namespace kestrel {

// Installs Qt's translation for the language while it lives; English, Qt's own, needs none, and
// a machine without Qt's translation files keeps Qt's English.
class QtTranslation {
public:
    explicit QtTranslation(Language language);
    ~QtTranslation();
    QtTranslation(const QtTranslation&) = delete;
    QtTranslation& operator=(const QtTranslation&) = delete;

private:
    QTranslator m_translator;
    bool m_installed = false;
};

}  // namespace kestrel

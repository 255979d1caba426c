// A test's language for texts read in-process, put back at its end.
#pragma once

#include "engine/language.h"

namespace kestrel::testing {

class UsedLanguage {
public:
    explicit UsedLanguage(Language language) : m_before(kestrel::UsedLanguage()) {
        UseLanguage(language);
    }
    ~UsedLanguage() { UseLanguage(m_before); }
    UsedLanguage(const UsedLanguage&) = delete;
    UsedLanguage& operator=(const UsedLanguage&) = delete;

private:
    Language m_before;
};

}  // namespace kestrel::testing

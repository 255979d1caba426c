// The language the operator reads: the system's own texts are Korean, and a bench whose locale
// is not Korean reads them in English.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace kestrel {

enum class Language { Korean, English };

// Korean for a locale name of the language "ko" (ko, ko_KR, ko_KR.UTF-8, ko_KR@...), English for
// every other, "C" and "POSIX" among them.
Language LanguageOfLocale(std::string_view locale);

// The language of the locale that messages follow: LC_ALL, else LC_MESSAGES, else LANG, the first
// that is set and not empty; English when none is.
Language LanguageOfEnvironment();

// Chosen once, at a program's start, before any thread reads it; English until then, as for an
// environment that names no locale.
void UseLanguage(Language language);
Language UsedLanguage();

// A text that exists in both languages.
struct BenchText {
    std::string_view korean;
    std::string_view english;

    std::string_view In(Language language) const {
        return language == Language::Korean ? korean : english;
    }
    operator std::string_view() const { return In(UsedLanguage()); }
    friend bool operator==(const BenchText& text, std::string_view other) {
        return std::string_view(text) == other;
    }
};

// The format with each "{}" replaced by the next of values, in order: the languages place the
// values where their own words want them.
std::string Filled(std::string_view format, std::initializer_list<std::string_view> values);

}  // namespace kestrel

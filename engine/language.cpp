#include "language.h"

#include <atomic>
#include <cstdlib>

namespace kestrel {

namespace {

std::atomic<Language> usedLanguage{Language::English};

}  // namespace

Language LanguageOfLocale(std::string_view locale) {
    constexpr std::string_view KOREAN_CODE = "ko";
    if (!locale.starts_with(KOREAN_CODE)) {
        return Language::English;
    }
    const std::string_view rest = locale.substr(KOREAN_CODE.size());
    return rest.empty() || rest.front() == '_' || rest.front() == '.' || rest.front() == '@'
               ? Language::Korean
               : Language::English;
}

Language LanguageOfEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') {
            return LanguageOfLocale(value);
        }
    }
    return Language::English;
}

void UseLanguage(Language language) {
    usedLanguage.store(language, std::memory_order_relaxed);
}

Language UsedLanguage() {
    return usedLanguage.load(std::memory_order_relaxed);
}

std::string Filled(std::string_view format, std::initializer_list<std::string_view> values) {
    constexpr std::string_view PLACEHOLDER = "{}";
    std::string text;
    for (const std::string_view value : values) {
        const auto at = format.find(PLACEHOLDER);
        if (at == format.npos) {
            break;
        }
        text.append(format.substr(0, at)).append(value);
        format.remove_prefix(at + PLACEHOLDER.size());
    }
    text.append(format);
    return text;
}

}  // namespace kestrel

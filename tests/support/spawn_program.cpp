// Spawning a program with its argument list.
#include "tests/support/spawn_program.h"

// Builds a null-terminated argument list and hands it to posix_spawn with this process's
// environment; the caller has to wait for the child it gets.
extern char** environ;

namespace kestrel::testing {

namespace {

std::vector<std::string> EnvironmentWithLocale(std::string_view locale) {
    std::vector<std::string> variables;
    for (char** each = environ; *each != nullptr; ++each) {
        const std::string_view variable(*each);
        if (!variable.starts_with("LANG=") && !variable.starts_with("LC_ALL=") &&
            !variable.starts_with("LC_MESSAGES=")) {
            variables.emplace_back(variable);
        }
    }
    variables.emplace_back("LANG=").append(locale);
    return variables;
}

std::vector<char*> Pointers(std::vector<std::string>& words) {
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                   const posix_spawn_file_actions_t& actions, std::string_view locale) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<std::string> environment = EnvironmentWithLocale(locale);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, Pointers(words).data(),
                    Pointers(environment).data()) != 0) {
        return -1;
    }
    return pid;
}

}  // namespace kestrel::testing

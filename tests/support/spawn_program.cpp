// Spawning a program with its argument list.
#include "tests/support/spawn_program.h"

// Builds a null-terminated argument list and hands it to posix_spawn with this process's
// environment; the caller has to wait for the child it gets.
extern char** environ;

namespace kestrel::testing {

pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                   const posix_spawn_file_actions_t& actions) {
    std::vector<std::string> words = {program};
    words.insert(words.end(), args.begin(), args.end());
    // Filled once words is complete, as a later insertion could move the strings and leave these
    // pointers dangling.
    std::vector<char*> pointers;
    for (std::string& word : words) {
        pointers.push_back(word.data());
    }
    pointers.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, pointers.data(), environ) != 0) {
        return -1;
    }
    return pid;
}

}  // namespace kestrel::testing

// Starting a program for a test: spawned, not forked, as a fork of a many-threaded test process
// is not safe.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace kestrel::testing {

// The locale a program is started under unless a test names another: its messages in English,
// whatever the locale of the machine running the tests.
inline constexpr std::string_view ENGLISH_LOCALE = "C.UTF-8";
inline constexpr std::string_view KOREAN_LOCALE = "ko_KR.UTF-8";

// Starts program with args (its own name comes first by itself) and the file actions, in this
// environment with LANG the locale and no LC_ALL or LC_MESSAGES; the process id, or -1 when it
// could not start.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                   const posix_spawn_file_actions_t& actions,
                   std::string_view locale = ENGLISH_LOCALE);

}  // namespace kestrel::testing

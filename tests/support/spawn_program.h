// Starting a program for a test: spawned, not forked, as a fork of a many-threaded test process
// is not safe.
#pragma once

#include <spawn.h>
#include <sys/types.h>

#include <string>
#include <vector>

namespace kestrel::testing {

// Starts program with args (its own name comes first by itself) and the file actions; the
// process id, or -1 when it could not start.
pid_t SpawnProgram(const std::string& program, const std::vector<std::string>& args,
                   const posix_spawn_file_actions_t& actions);

}  // namespace kestrel::testing

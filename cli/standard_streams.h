// kestrel-cli's own outputs may be closed, full or broken: it goes on and says so by its status.
#pragma once

#include <cstdio>
#include <string_view>

namespace kestrel::cli {

// Gives each closed standard descriptor (0, 1, 2) /dev/null, opened read-only so that writing to
// it still fails: no file the program opens later can take its number and receive its output.
// Ignores SIGPIPE, so that a reader of its output that quits makes writes fail instead of ending
// the run, and SIGXFSZ, so that a file size limit does the same. Call first, before any file is
// opened or thread started.
void GuardStandardStreams();

// Writes all of text; false when it could not (closed, full, broken pipe). Never throws; the
// stream's error flag is cleared, so that a later write is tried again.
bool WriteText(std::FILE* out, std::string_view text);

}  // namespace kestrel::cli

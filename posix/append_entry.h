// Appending one entry to a log file whole or not at all, so that a full disk never leaves half a
// line for the next entry to be glued to.
#pragma once

#include <functional>
#include <string_view>

#include "posix/write_all.h"

namespace kestrel {

// Writes every byte of text into fd, or returns false with errno set (WriteAll's contract).
using EntryWriter = std::function<bool(int fd, std::string_view text)>;

// Appends entry, which ends in a line end, to the regular file open for reading and appending in
// fd; after a line end of its own when the file's last byte is not one, so that the entry starts
// a line. When a write fails or the bytes do not reach the disk, the file is cut back to its
// length before the call: false then, with errno of the failure.
bool AppendEntry(int fd, std::string_view entry, const EntryWriter& write = WriteAll);

// Writes entry into the regular file open for writing in fd, where its offset is (its end when it
// is open for appending), as a file that standard output was sent into by the shell is written.
// When a write fails or the bytes do not reach the disk, the file is cut back to where the entry
// began and the offset set back there: false then, with errno of the failure.
bool WriteEntryInPlace(int fd, std::string_view entry);

}  // namespace kestrel

// Keeps a write to a pipe whose reader has gone from ending the process.
#pragma once

namespace kestrel {

// Blocks SIGPIPE in the calling thread for the rest of its life, so that such a write fails with
// EPIPE instead; a SIGPIPE it raises stays pending, blocked, and goes with the thread. Only the
// first call in a thread makes a system call, so a writer may call it before every write. Nothing
// process-wide changes.
void BlockSigpipeInThisThread();

}  // namespace kestrel

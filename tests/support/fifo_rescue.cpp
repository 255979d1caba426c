// The rescue waits on its own stop, so that a test that ends in time never opens the FIFO.
#include "tests/support/fifo_rescue.h"

#include <fcntl.h>

#include <condition_variable>
#include <mutex>

#include "posix/unique_fd.h"

namespace kestrel::testing {

FifoRescue::FifoRescue(std::filesystem::path fifo, std::chrono::milliseconds deadline)
    : m_thread([this, fifo = std::move(fifo), deadline](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any never;
          std::unique_lock lock(mutex);
          never.wait_for(lock, stop, deadline, [] { return false; });
          if (stop.stop_requested()) {
              return;
          }
          // Held open until the test ends: a writer then finds its reader and finishes.
          const UniqueFd reader(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
          m_came = true;
          never.wait(lock, stop, [] { return false; });
      }) {}

}  // namespace kestrel::testing

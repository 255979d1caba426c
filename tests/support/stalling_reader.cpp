// Reads on its own thread, waiting on the stop-wakeable poll, so that it ends with the test.
#include "tests/support/stalling_reader.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>

#include "posix/stop_wait.h"

namespace kestrel::testing {

StallingReader::StallingReader(int fd, std::size_t count)
    : m_thread([this, fd, count](std::stop_token stop) {
          const StopWake wake(stop);
          std::array<std::uint8_t, 4096> buffer{};
          std::size_t taken = 0;
          while (taken < count) {
              const auto read = ::read(fd, buffer.data(), std::min(buffer.size(), count - taken));
              if (read > 0) {
                  taken += static_cast<std::size_t>(read);
                  m_taken = taken;
                  continue;
              }
              if (read < 0 && errno == EINTR) {
                  continue;
              }
              // Nothing yet (no writer has come, or it has written nothing more); a writer that
              // has closed ends the stream.
              const bool nothingYet = read < 0 ? errno == EAGAIN : taken == 0;
              const WaitResult waited = wake.Wait(fd, POLLIN, std::nullopt);
              if (!nothingYet || waited.outcome != WaitOutcome::Ready ||
                  (waited.revents & POLLIN) == 0) {
                  return;
              }
          }
      }) {}

}  // namespace kestrel::testing

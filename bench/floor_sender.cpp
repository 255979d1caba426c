// The floor of a download's cost: only what the design must do with the data. One thread a device,
// started 200 ms apart, reads the files in 65530-byte chunks, writes each chunk into the device's
// FIFO and sleeps 10 ms to a deadline after it. No protocol, no checksum, no progress, no report:
// bench/run sets kestrel-cli's CPU time against this program's.
//
// kestrel_bench_floor PIPE01-PATH... -- FILE...
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t CHUNK_SIZE = 65530;
constexpr long PAUSE_NS = 10'000'000;
constexpr auto THREAD_START_SPACING = std::chrono::milliseconds(200);

void AddNanoseconds(timespec& time, long nanoseconds) {
    time.tv_nsec += nanoseconds;
    if (time.tv_nsec >= 1'000'000'000) {
        time.tv_nsec -= 1'000'000'000;
        ++time.tv_sec;
    }
}

// One write call at least, so that the empty last chunk of the chunk rule is written too.
bool WriteAll(int fd, const char* bytes, std::size_t count) {
    do {
        const ssize_t written = ::write(fd, bytes, count);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return false;
        }
        bytes += written;
        count -= static_cast<std::size_t>(written);
    } while (count > 0);
    return true;
}

// True when every chunk of every file went into the pipe.
bool SendFiles(const std::string& pipePath, const std::vector<std::string>& files) {
    const int pipe = ::open(pipePath.c_str(), O_WRONLY | O_CLOEXEC);
    if (pipe < 0) {
        return false;
    }
    std::vector<char> chunk(CHUNK_SIZE);
    bool sent = true;
    for (const std::string& path : files) {
        const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            sent = false;
            break;
        }
        for (;;) {
            const ssize_t count = ::read(file, chunk.data(), chunk.size());
            if (count < 0 || !WriteAll(pipe, chunk.data(), static_cast<std::size_t>(count))) {
                sent = false;
                break;
            }
            timespec deadline{};
            ::clock_gettime(CLOCK_MONOTONIC, &deadline);
            AddNanoseconds(deadline, PAUSE_NS);
            while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
            }
            if (static_cast<std::size_t>(count) < CHUNK_SIZE) {
                break;
            }
        }
        ::close(file);
        if (!sent) {
            break;
        }
    }
    ::close(pipe);
    return sent;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> pipes;
    std::vector<std::string> files;
    bool inFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--" && !inFiles) {
            inFiles = true;
        } else {
            (inFiles ? files : pipes).emplace_back(argument);
        }
    }
    if (pipes.empty() || files.empty()) {
        std::fprintf(stderr, "usage: kestrel_bench_floor PIPE01-PATH... -- FILE...\n");
        return 2;
    }
    // A device that goes fails the write with EPIPE instead of ending the process.
    ::signal(SIGPIPE, SIG_IGN);
    std::vector<char> sent(pipes.size(), 0);
    {
        std::vector<std::jthread> threads;
        for (std::size_t device = 0; device < pipes.size(); ++device) {
            if (device > 0) {
                std::this_thread::sleep_for(THREAD_START_SPACING);
            }
            threads.emplace_back(
                [&, device] { sent[device] = SendFiles(pipes[device], files) ? 1 : 0; });
        }
    }
    for (std::size_t device = 0; device < pipes.size(); ++device) {
        if (!sent[device]) {
            std::fprintf(stderr, "%s: not every chunk was written\n", pipes[device].c_str());
            return 1;
        }
    }
    return 0;
}

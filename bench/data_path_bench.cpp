// Reading a cached image file in chunks, with and without the byte sum that goes out after it.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "engine/checksum.h"
#include "engine/constants.h"
#include "engine/image_file.h"

namespace {

// Times reading one 64 MiB file through ImageFile, as BM_Read and BM_ReadAndChecksum, which share
// the ReadFile template and differ only in whether each chunk is also summed.
constexpr std::size_t FILE_SIZE = 64u << 20;

// One file for every run, written once and so in the page cache when the runs read it.
const std::string& CachedFile() {
    static const std::string path = [] {
        // The process id in the name keeps two runs at the same time from sharing a file.
        const auto file = std::filesystem::temp_directory_path() /
                          ("kestrel_bench_data_" + std::to_string(::getpid()));
        std::vector<char> bytes(FILE_SIZE);
        // The fixed seed gives the same bytes on every run.
        std::mt19937 random(7);
        for (char& byte : bytes) {
            byte = static_cast<char>(random());
        }
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before the path is handed out.
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
        return file.string();
    }();
    return path;
}

template <bool SUM>
void ReadFile(benchmark::State& state) {
    std::vector<std::uint8_t> buffer(kestrel::CHUNK_SIZE);
    std::uint32_t checksum = 0;
    for (auto _ : state) {
        auto file = kestrel::ImageFile::Open(CachedFile());
        if (!file) {
            state.SkipWithError("the file cannot be opened");
            return;
        }
        for (;;) {
            const std::size_t count = file->Read(buffer);
            if constexpr (SUM) {
                checksum = kestrel::AddToChecksum(checksum, std::span(buffer.data(), count));
            }
            benchmark::DoNotOptimize(buffer.data());
            // A short read marks the end of the file; a length that is an exact multiple of the
            // chunk ends with an extra read of 0 bytes.
            if (count < buffer.size()) {
                break;
            }
        }
    }
    // Without this use of the result the compiler could drop the sum.
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * FILE_SIZE);
}

void BM_Read(benchmark::State& state) {
    ReadFile<false>(state);
}

void BM_ReadAndChecksum(benchmark::State& state) {
    ReadFile<true>(state);
}

BENCHMARK(BM_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndChecksum)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(CachedFile());
    return 0;
}

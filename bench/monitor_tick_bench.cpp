// One monitor tick of the window while eight devices send, on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <optional>
#include <stop_token>

#include "engine/device_record.h"
#include "engine/download_state.h"
#include "engine/link_backend.h"
#include "engine/pacer.h"
#include "ui/device_finder.h"
#include "ui/kestrel_dlg.h"

namespace {

constexpr std::uint32_t FILE_LENGTH = 32u << 20;
// What a device sends in half a second at the protocol's pace.
constexpr std::uint32_t BYTES_PER_TICK = 50 * kestrel::CHUNK_SIZE;

// The window is never asked to download here: no device, no pipe, no pause.
class NoDevices final : public kestrel::DeviceFinder, public kestrel::LinkBackend {
public:
    int FindDevices(kestrel::Owner&,
                    std::array<kestrel::DeviceRecord, kestrel::MAX_DEVICES>&) override {
        return 0;
    }
    kestrel::LinkBackend& Links() override { return *this; }
    kestrel::OpenResult Open(const std::string&, std::stop_token) override { return std::nullopt; }
    bool Write(kestrel::PipeHandle, std::span<const std::uint8_t>, std::stop_token) override {
        return false;
    }
    kestrel::ReadResult Read(kestrel::PipeHandle, std::span<std::uint8_t>,
                             std::stop_token) override {
        return std::nullopt;
    }
    void Close(kestrel::PipeHandle) override {}
};

class NoPauses final : public kestrel::Pacer {
public:
    void Pause(std::chrono::milliseconds, std::stop_token) override {}
};

// The tick and the paint it causes, as the window's thread does them.
void BM_MonitorTickEightBusyRows(benchmark::State& state) {
    NoDevices devices;
    NoPauses pacer;
    kestrel::CKestrelDlg window(devices, pacer);
    window.Create();
    window.SetSlotPath(0, "/images/NK.bin");
    window.show();
    QApplication::processEvents();
    for (std::size_t row = 0; row < kestrel::MAX_DEVICES; ++row) {
        kestrel::DeviceRecord& record = kestrel::g_deviceRecords[row];
        record.currentSlot = 0;
        record.currentFileLength = FILE_LENGTH;
        record.PublishState(kestrel::STATE_SEND_IMAGE);
    }
    const auto tick = [&window](std::size_t row) {
        window.OnTimer(kestrel::TIMER_ID_BASE + static_cast<std::uint32_t>(row));
    };
    std::size_t row = 0;
    std::uint32_t sent = 0;
    for (auto _ : state) {
        kestrel::DeviceRecord& record = kestrel::g_deviceRecords[row];
        if (sent + BYTES_PER_TICK > FILE_LENGTH) {
            // Every row starts its file again, so that the bars keep moving.
            state.PauseTiming();
            for (std::size_t each = 0; each < kestrel::MAX_DEVICES; ++each) {
                kestrel::g_deviceRecords[each].PublishState(kestrel::STATE_READY);
                tick(each);
                kestrel::g_deviceRecords[each].PublishState(kestrel::STATE_SEND_IMAGE);
            }
            sent = 0;
            state.ResumeTiming();
        }
        record.bytesSinceTick = BYTES_PER_TICK;
        tick(row);
        // The paint that the tick's changes ask for, as the event loop runs it next.
        QApplication::processEvents();
        row = (row + 1) % kestrel::MAX_DEVICES;
        if (row == 0) {
            sent += BYTES_PER_TICK;
        }
    }
}

BENCHMARK(BM_MonitorTickEightBusyRows)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

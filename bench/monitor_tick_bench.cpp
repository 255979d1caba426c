// One monitor tick of the window while eight devices send, on Qt's offscreen platform.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cstdlib>
#include <memory>
#include <stop_token>
#include <vector>

#include "device/device_access.h"
#include "engine/device_record.h"
#include "engine/download_state.h"
#include "engine/pacer.h"
#include "ui/kestrel_dlg.h"

namespace {

constexpr std::uint32_t FILE_LENGTH = 32u << 20;
// What a device sends in half a second at the protocol's pace.
constexpr std::uint32_t BYTES_PER_TICK = 50 * kestrel::CHUNK_SIZE;

class NoPauses final : public kestrel::Pacer {
public:
    void Pause(std::chrono::milliseconds, std::stop_token) override {}
    double PaceFactor() const override { return 0.0; }
};

// The tick and the paint it causes, as the window's thread does them.
void BM_MonitorTickEightBusyRows(benchmark::State& state) {
    // The window is never asked to download here: no form, no device, no pipe.
    kestrel::DeviceAccess devices(std::vector<std::unique_ptr<kestrel::DiscoveryForm>>{});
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

// Fuzzes the simulated boot loader's stream reader: any bytes, any faults, any split.
#include <cstddef>
#include <cstdint>
#include <span>

#include "sim/boot_loader.h"

namespace {

using kestrel::sim::BootLoader;
using kestrel::sim::BootLoaderFaults;
using kestrel::sim::BootLoaderSink;
using kestrel::sim::ReceivedGroup;

// Checks that what the sink hears agrees with what the boot loader keeps.
class CheckingSink final : public BootLoaderSink {
public:
    void OnGroupStart(const ReceivedGroup& group) override {
        Expect(!m_open && !group.complete);
        m_open = true;
        m_bytes = 0;
    }
    void OnFileStart(const ReceivedGroup&, int file) override { Expect(m_open && file >= 0); }
    void OnData(const ReceivedGroup&, int, std::span<const std::uint8_t> bytes) override {
        Expect(m_open);
        m_bytes += bytes.size();
    }
    void OnGroupEnd(const ReceivedGroup& group) override {
        Expect(m_open);
        m_open = false;
        std::size_t kept = 0;
        for (const auto& file : group.files) {
            kept += file.size();
        }
        Expect(kept == m_bytes);
    }

private:
    static void Expect(bool holds) {
        if (!holds) {
            __builtin_trap();
        }
    }
    bool m_open = false;
    std::size_t m_bytes = 0;
};

}  // namespace

// The first byte picks the faults and the piece size; the rest is the stream.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    BootLoaderFaults faults;
    faults.splitReply = data[0] & 1;
    faults.garbageReply = data[0] & 2;
    faults.silent = data[0] & 4;
    if (data[0] & 8) {
        faults.nakGroup = data[0] >> 6;
    }
    if (data[0] & 16) {
        faults.vanishAfter = data[1] * 97u;
    }
    const std::size_t piece = data[1] % 64 + 1;
    const std::span stream(data + 2, size - 2);

    CheckingSink sink;
    BootLoader loader(faults, &sink, true);
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        loader.Feed(stream.subspan(at, std::min(piece, stream.size() - at)));
    }
    loader.EndSession();
    while (const auto reply = loader.TakeReply()) {
        if (reply->text != "ACK" && reply->text != "NAK") {
            __builtin_trap();
        }
    }
    return 0;
}

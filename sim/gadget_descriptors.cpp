// Byte layout of the FunctionFS v2 descriptor block and the strings block.
#include "sim/gadget_descriptors.h"

#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>

#include <array>

#include "engine/little_endian.h"

namespace kestrel::sim {

namespace {

constexpr std::uint16_t LANGUAGE_US_ENGLISH = 0x0409;
constexpr std::uint8_t VENDOR_SPECIFIC_CLASS = 0xff;
// The interface's name is string 1 of the strings block.
constexpr std::uint8_t INTERFACE_NAME_INDEX = 1;
// The top bit of an endpoint address is its direction and the low bits its number: 0x81 for IN,
// 0x02 for OUT.
constexpr std::uint8_t FUNCTION_IN_ENDPOINT = 1 | USB_DIR_IN;
constexpr std::uint8_t FUNCTION_OUT_ENDPOINT = 2 | USB_DIR_OUT;

struct Speed {
    std::uint16_t maxPacketSize;
    bool companion;  // super speed follows each endpoint with a companion descriptor
};
// Full, high and super speed, in the order FunctionFS expects; the counts and the descriptors are
// both written by walking this array.
constexpr std::array<Speed, 3> SPEEDS = {{{64, false}, {512, false}, {1024, true}}};
// One interface and two endpoints. This must match what GadgetDescriptors writes for each speed.
constexpr std::uint32_t DESCRIPTORS_PER_SPEED_WITHOUT_COMPANIONS = 3;

// Appends bytes in little-endian order, without padding. The caller writes the magic number and
// then a zero U32, which Finish overwrites, so a block needs at least those eight bytes. Finish
// moves the bytes out and is called last, once.
class Block {
public:
    void U8(std::uint8_t value) { m_bytes.push_back(value); }
    void U16(std::uint16_t value) {
        U8(static_cast<std::uint8_t>(value & 0xff));
        U8(static_cast<std::uint8_t>(value >> 8));
    }
    void U32(std::uint32_t value) {
        const auto bytes = EncodeLittleEndian(value);
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
    }
    void Text(std::string_view text) {
        m_bytes.insert(m_bytes.end(), text.begin(), text.end());
        U8(0);
    }
    // The block with its length, which follows the magic number, filled in.
    std::vector<std::uint8_t> Finish() {
        // The length counts the whole block, header included. The descriptor block is 105 bytes:
        // 12 of header, 12 of counts, 27 for three interfaces, 42 for six endpoints and 12 for two
        // companions.
        StoreLittleEndian(std::span<std::uint8_t, 4>(m_bytes.data() + 4, 4),
                          static_cast<std::uint32_t>(m_bytes.size()));
        return std::move(m_bytes);
    }

private:
    std::vector<std::uint8_t> m_bytes;
};

void Endpoint(Block& block, std::uint8_t address, const Speed& speed) {
    block.U8(USB_DT_ENDPOINT_SIZE);
    block.U8(USB_DT_ENDPOINT);
    block.U8(address);
    block.U8(USB_ENDPOINT_XFER_BULK);
    block.U16(speed.maxPacketSize);
    block.U8(0);  // bInterval: a bulk endpoint never NAKs on purpose
    // The companion must directly follow the endpoint it belongs to.
    if (speed.companion) {
        block.U8(USB_DT_SS_EP_COMP_SIZE);
        block.U8(USB_DT_SS_ENDPOINT_COMP);
        block.U8(0);   // bMaxBurst
        block.U8(0);   // bmAttributes: no streams
        block.U16(0);  // wBytesPerInterval: not periodic
    }
}

}  // namespace

std::vector<std::uint8_t> GadgetDescriptors(EndpointOrder order) {
    Block block;
    block.U32(FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
    block.U32(0);
    block.U32(FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC | FUNCTIONFS_HAS_SS_DESC);
    for (const Speed& speed : SPEEDS) {
        // Gives 3, 3 and 5: the two companions count as descriptors of their own.
        block.U32(DESCRIPTORS_PER_SPEED_WITHOUT_COMPANIONS + (speed.companion ? 2 : 0));
    }
    // GadgetDeviceServer::OpenFunction picks ep1 and ep2 by the same order, so the two must change
    // together.
    const std::array<std::uint8_t, 2> endpoints =
        order == EndpointOrder::InFirst
            ? std::array<std::uint8_t, 2>{FUNCTION_IN_ENDPOINT, FUNCTION_OUT_ENDPOINT}
            : std::array<std::uint8_t, 2>{FUNCTION_OUT_ENDPOINT, FUNCTION_IN_ENDPOINT};
    for (const Speed& speed : SPEEDS) {
        block.U8(USB_DT_INTERFACE_SIZE);
        block.U8(USB_DT_INTERFACE);
        block.U8(0);  // bInterfaceNumber
        block.U8(0);  // bAlternateSetting
        block.U8(static_cast<std::uint8_t>(endpoints.size()));
        block.U8(VENDOR_SPECIFIC_CLASS);
        block.U8(0);  // bInterfaceSubClass
        block.U8(0);  // bInterfaceProtocol
        block.U8(INTERFACE_NAME_INDEX);
        for (const std::uint8_t address : endpoints) {
            Endpoint(block, address, speed);
        }
    }
    return block.Finish();
}

// The text ends at its null terminator, so interfaceName must not contain one. The single string
// has index 1, the one the interface descriptor names.
std::vector<std::uint8_t> GadgetStrings(std::string_view interfaceName) {
    Block block;
    block.U32(FUNCTIONFS_STRINGS_MAGIC);
    block.U32(0);
    block.U32(1);  // strings per language
    block.U32(1);  // languages
    block.U16(LANGUAGE_US_ENGLISH);
    block.Text(interfaceName);
    return block.Finish();
}

}  // namespace kestrel::sim

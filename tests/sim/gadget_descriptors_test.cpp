// The blocks a gadget writes to FunctionFS: the layout the kernel parses, and the endpoint order
// that decides which endpoint the host takes for which pipe.
#include "sim/gadget_descriptors.h"

#include <linux/usb/ch9.h>
#include <linux/usb/functionfs.h>

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "engine/little_endian.h"

namespace kestrel::sim {
namespace {

// Reads four bytes as a little-endian number and does not check the size: the block must hold at
// least offset + 4 bytes.
std::uint32_t Word(const std::vector<std::uint8_t>& block, std::size_t offset) {
    return DecodeLittleEndian(std::span<const std::uint8_t, 4>(block.data() + offset, 4));
}

// Compared as a whole, so that a list of endpoints can be checked for direction, packet size and
// order in one go.
struct SeenEndpoint {
    bool in;
    std::uint16_t maxPacketSize;
    bool operator==(const SeenEndpoint&) const = default;
};

// Walks the descriptors after the header: each is as long as its first byte says.
struct Walk {
    // The counts and the endpoint list run on over all speeds in the block; nothing is reset when
    // the next speed begins.
    int interfaces = 0;
    int companions = 0;
    std::vector<SeenEndpoint> endpoints;
    bool whole = false;  // the lengths add up to the end of the block exactly
};

Walk WalkDescriptors(const std::vector<std::uint8_t>& block, std::size_t from) {
    Walk walk;
    std::size_t at = from;
    // A descriptor needs two bytes for its length and type. A length below 2 ends the walk, or a 0
    // would keep it on the same spot for ever. A length that runs past the end stops it too, and
    // then whole stays false.
    while (at + 2 <= block.size() && block[at] >= 2 && at + block[at] <= block.size()) {
        const std::uint8_t* descriptor = block.data() + at;
        if (descriptor[1] == USB_DT_INTERFACE) {
            ++walk.interfaces;
            EXPECT_EQ(descriptor[4], 2) << "endpoints of interface " << walk.interfaces;
            EXPECT_EQ(descriptor[5], 0xff) << "a vendor-specific interface";
        } else if (descriptor[1] == USB_DT_ENDPOINT) {
            EXPECT_EQ(descriptor[3], USB_ENDPOINT_XFER_BULK);
            // The top bit of the endpoint address gives the direction. The packet size is two
            // bytes, low one first: 0x00 and 0x02 make 0x0200, which is 512.
            walk.endpoints.push_back(
                {(descriptor[2] & USB_DIR_IN) != 0,
                 static_cast<std::uint16_t>(descriptor[4] | descriptor[5] << 8)});
        } else if (descriptor[1] == USB_DT_SS_ENDPOINT_COMP) {
            ++walk.companions;
        }
        // Moves on by the descriptor's own length whatever its type, so a kind not handled above
        // is stepped over.
        at += block[at];
    }
    walk.whole = at == block.size();
    return walk;
}

TEST(GadgetDescriptors, EverySpeedListsItsEndpointsInTheOrderAsked) {
    constexpr bool IN = true;
    constexpr bool OUT = false;
    // The walk yields one flat list, so each row names full, high and super speed in turn, two
    // endpoints each: 64, 512 and 1024 bytes.
    const struct {
        EndpointOrder order;
        std::vector<SeenEndpoint> endpoints;
    } cases[] = {
        {EndpointOrder::InFirst,
         {{IN, 64}, {OUT, 64}, {IN, 512}, {OUT, 512}, {IN, 1024}, {OUT, 1024}}},
        {EndpointOrder::OutFirst,
         {{OUT, 64}, {IN, 64}, {OUT, 512}, {IN, 512}, {OUT, 1024}, {IN, 1024}}},
    };
    for (const auto& c : cases) {
        const std::vector<std::uint8_t> block = GadgetDescriptors(c.order);
        // The header is six words of four bytes. Word reads up to offset 20 + 4 = 24 unchecked, so
        // a shorter block has to end the test here.
        ASSERT_GE(block.size(), 24u);
        EXPECT_EQ(Word(block, 0), FUNCTIONFS_DESCRIPTORS_MAGIC_V2);
        // The length in the header counts the whole block, header included.
        EXPECT_EQ(Word(block, 4), block.size());
        EXPECT_EQ(Word(block, 8),
                  FUNCTIONFS_HAS_FS_DESC | FUNCTIONFS_HAS_HS_DESC | FUNCTIONFS_HAS_SS_DESC);
        // Descriptors per speed: interface and two endpoints, at super speed with companions.
        EXPECT_EQ(Word(block, 12), 3u);
        EXPECT_EQ(Word(block, 16), 3u);
        EXPECT_EQ(Word(block, 20), 5u);

        const Walk walk = WalkDescriptors(block, 24);
        EXPECT_TRUE(walk.whole);
        // One interface per speed, and companions only for the two endpoints at super speed.
        EXPECT_EQ(walk.interfaces, 3);
        EXPECT_EQ(walk.companions, 2);
        EXPECT_EQ(walk.endpoints, c.endpoints);
    }
}

TEST(GadgetDescriptors, TheStringsBlockHoldsTheInterfaceNameInUsEnglish) {
    const std::vector<std::uint8_t> block = GadgetStrings("Boot");
    // Four words come first: the magic, the total length, one string and one language. Then follow
    // the language 0x0409, low byte first, and the name with its closing zero. That makes 16 + 2 +
    // 5 = 23 bytes, the length written in the second word.
    const std::vector<std::uint8_t> expected = {FUNCTIONFS_STRINGS_MAGIC,
                                                0,
                                                0,
                                                0,
                                                23,
                                                0,
                                                0,
                                                0,
                                                1,
                                                0,
                                                0,
                                                0,
                                                1,
                                                0,
                                                0,
                                                0,
                                                0x09,
                                                0x04,
                                                'B',
                                                'o',
                                                'o',
                                                't',
                                                0};
    EXPECT_EQ(block, expected);
}

}  // namespace
}  // namespace kestrel::sim

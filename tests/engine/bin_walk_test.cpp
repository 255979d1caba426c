// A listed BIN image walks its records to exactly its end, or says why not; an image without the
// BIN signature is no business of the walk.
#include "engine/bin_walk.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"
#include "tests/support/test_bytes.h"

namespace kestrel::testing {
namespace {

// Puts BIN images together from a header, record heads, data and a closing record, and runs
// CheckBinWalk over each as a file in a temporary folder. Join keeps the parts in the order given,
// so a broken shape can differ from a good one by a single part. The table pairs each shape with
// the reason expected.
Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes joined;
    for (const Bytes& part : parts) {
        joined.insert(joined.end(), part.begin(), part.end());
    }
    return joined;
}

TEST(BinWalk, EveryShapeOfBinImage) {
    const Bytes header = BinImage(0x80000000, 0x100, 0);
    const Bytes closing = BinRecordHead(0, 0x80000000);
    // The reason is matched as a part of the error; an empty one means the walk must pass. The
    // length 0xFFFFFFFF guards against wrapping: data starts at byte 27, and 27 + 0xFFFFFFFF is 26
    // in 32 bits, which would seem to fit the 39-byte image.
    const struct {
        const char* what;
        Bytes image;
        std::string why;
    } shapes[] = {
        {"good: one record", BinImage(0x80000000, 0x100, 100), ""},
        {"good: two records",
         Join({header, BinRecordHead(1, 3), {1, 2, 3}, BinRecordHead(2, 0), closing}), ""},
        {"good: only its closing record", Join({header, closing}), ""},
        {"cut header", AsBytes("B000FF\n\x01\x02"), "header is cut short (9 bytes)"},
        {"empty past its header", header, "no closing record"},
        {"record head cut", Join({header, {1, 0, 0}}), "record at byte 15 is cut short"},
        {"record past the end", Join({header, BinRecordHead(1, 100), {1, 2, 3}, closing}),
         "record at byte 15 of 100 bytes runs past the end"},
        {"length field 0xFFFFFFFF", Join({header, BinRecordHead(1, 0xFFFFFFFF), closing}),
         "of 4294967295 bytes runs past the end"},
        {"no closing record", Join({header, BinRecordHead(1, 2), {1, 2}}), "no closing record"},
        {"trailing bytes", Join({header, closing, {0xAB}}),
         "1 bytes follow its closing record at byte 15"},
        {"no BIN signature", AsBytes("plain bytes, no BIN image"), ""},
        {"empty file", {}, ""},
    };
    TempDir dir;
    for (const auto& shape : shapes) {
        const auto walk = CheckBinWalk(dir.Write("NK.bin", shape.image), FileSystemImages());
        if (shape.why.empty()) {
            EXPECT_TRUE(walk) << shape.what << ": " << walk.error();
        } else {
            // Stops the test here because the next line reads error(), which a walk that passed
            // does not have.
            ASSERT_FALSE(walk) << shape.what;
            EXPECT_NE(walk.error().find(shape.why), std::string::npos)
                << shape.what << ": " << walk.error();
        }
    }
    // A file that cannot be opened passes too: the walk does not report it.
    EXPECT_TRUE(CheckBinWalk(dir.PathOf("missing.bin"), FileSystemImages()));
}

}  // namespace
}  // namespace kestrel::testing

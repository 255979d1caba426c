// SHA-256 against the published test vectors, fed whole and in uneven pieces.
#include <gtest/gtest.h>

#include <string>

#include "report/sha256.h"

namespace kestrel::report {
namespace {

// Hashes known messages and compares the hex digests, first with one Update per message and then
// with the message cut into pieces. Both tests share one table and turn its text into bytes
// without copying, so the string must outlive the span.
std::span<const std::uint8_t> BytesOf(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

struct Vector {
    std::string message;
    std::string digest;
};

// The lengths matter: with its end mark and 8-byte length, the 56-byte message needs 65 bytes and
// spills into a second 64-byte block, while the 112-byte one needs 121 and fits in two.
const Vector VECTORS[] = {
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnop"
     "qrsmnopqrstnopqrstu",
     "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, MatchesThePublishedVectors) {
    for (const Vector& vector : VECTORS) {
        report::Sha256 digest;
        digest.Update(BytesOf(vector.message));
        // Cut to 20 characters, so that a failure does not print a million letters.
        EXPECT_EQ(digest.FinishHex(), vector.digest) << vector.message.substr(0, 20);
    }
}

TEST(Sha256, PiecesAcrossBlockBoundariesGiveTheSameDigest) {
    for (const Vector& vector : VECTORS) {
        // Leaves out the million letters, which one-byte pieces would turn into a million updates.
        if (vector.message.size() > 1000) {
            continue;
        }
        // 63, 64 and 65 fall just around the block size: in pieces of 65, the 112-byte message
        // arrives as 65 and then 47 bytes.
        for (const std::size_t piece : {1u, 7u, 63u, 64u, 65u, 1000u}) {
            report::Sha256 digest;
            const auto bytes = BytesOf(vector.message);
            // For the empty message the loop does not run, so the digest is finished without any
            // Update.
            for (std::size_t at = 0; at < bytes.size(); at += piece) {
                digest.Update(bytes.subspan(at, std::min(piece, bytes.size() - at)));
            }
            EXPECT_EQ(digest.FinishHex(), vector.digest) << "pieces of " << piece;
        }
    }
}

}  // namespace
}  // namespace kestrel::report

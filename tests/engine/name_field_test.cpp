// The name field keeps the wire's cut at 32 bytes; the operator is told, with what the device
// gets shown readably even when the cut falls inside a character.
#include "engine/name_field.h"

#include <gtest/gtest.h>

namespace kestrel {
namespace {

// Exactly as long as the field, so one added byte crosses the limit, and a name of this length
// leaves no zero after it.
const std::string NAME_32(32, 'n');

TEST(NameField, TheDeviceGetsTheFirst32BytesZeroFilled) {
    const NameField shortField = MakeNameField("NK.bin");
    EXPECT_EQ(std::string(shortField.begin(), shortField.begin() + 6), "NK.bin");
    // All 26 bytes after the 6 of the name must be zero, not only the first one.
    EXPECT_TRUE(std::all_of(shortField.begin() + 6, shortField.end(), [](auto b) { return !b; }));
    const NameField longField = MakeNameField(NAME_32 + "tail");
    // Comparing the whole array also pins its size at 32 and shows that no zero is forced into the
    // last byte.
    EXPECT_EQ(std::string(longField.begin(), longField.end()), NAME_32);
}

TEST(NameField, ReadableBytesEscapesWhatIsNoWholeCharacterOrAControl) {
    // Expected texts hold a literal backslash, so one bad byte becomes four characters. The NUL
    // case passes its length 3, since the string would otherwise end at the zero, and the C1
    // literal is split so that the 2 is not read as part of the hex escape.
    const struct {
        const char* what;
        std::string bytes;
        std::string readable;
    } cases[] = {
        {"ASCII", "NK.bin", "NK.bin"},
        {"Korean", "파일.bin", "파일.bin"},
        {"four-byte character", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"cut after two of three bytes", "a\xED\x8C", "a\\xED\\x8C"},
        {"stray continuation byte", "\x80x", "\\x80x"},
        {"overlong encoding", "\xC0\x80", "\\xC0\\x80"},
        {"surrogate", "\xED\xA0\x80", "\\xED\\xA0\\x80"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},
        {"escape sequence", "a\x1b[2Jb", "a\\x1B[2Jb"},
        {"line ends and tab", "a\r\n\tb", "a\\x0D\\x0A\\x09b"},
        {"NUL and DEL", std::string("a\0\x7F", 3), "a\\x00\\x7F"},
        {"C1 control, both its bytes",
         "a\xC2\x9B"
         "2J",
         "a\\xC2\\x9B2J"},
        {"first character past C1", "\xC2\xA0", "\xC2\xA0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadableBytes(c.bytes), c.readable) << c.what;
    }
}

TEST(NameField, AWarningOnlyWhenTheSlotsOwnNameIsCut) {
    // "파" is three bytes: 30 ASCII bytes and then it are cut after its second byte.
    const std::string cutKorean = std::string(30, 'k') + "파일.bin";
    // No onDevice value means that no warning may come; otherwise it is the cut name in its
    // readable form.
    const struct {
        const char* what;
        std::string path;
        std::optional<std::string> onDevice;
    } cases[] = {
        {"short", "/img/NK.bin", std::nullopt},
        {"exactly 32 bytes", "/img/" + NAME_32, std::nullopt},
        {"33 bytes", "/img/" + NAME_32 + "x", NAME_32},
        {"long folder, short name", "/" + NAME_32 + NAME_32 + "/NK.bin", std::nullopt},
        {"cut inside a character", "/img/" + cutKorean, std::string(30, 'k') + "\\xED\\x8C"},
        {"package: its parts have names of their own", "/img/" + NAME_32 + ".pak", std::nullopt},
        {"no folder", NAME_32 + ".nb0", NAME_32},
    };
    for (const auto& c : cases) {
        const auto warning = SlotNameWarning(c.path);
        // Must stop the test on a mismatch, because onDevice is dereferenced below whenever there
        // is a warning.
        ASSERT_EQ(warning.has_value(), c.onDevice.has_value()) << c.what;
        if (warning) {
            EXPECT_NE(warning->find("32-byte name field"), std::string::npos) << *warning;
            // The closing quote and full stop make a name that was cut too late fail as well.
            EXPECT_NE(warning->find("the device gets '" + *c.onDevice + "'."), std::string::npos)
                << *warning;
        }
    }
}

}  // namespace
}  // namespace kestrel

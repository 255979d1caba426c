// The BIN record walk: heads read, data skipped, so that a large image costs a few reads.
#include "bin_walk.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "constants.h"
#include "image_file.h"
#include "language.h"
#include "little_endian.h"

namespace kestrel {

namespace {

constexpr BenchText HEADER_CUT_SHORT = {"헤더가 잘려 있습니다({} 바이트)",
                                        "its header is cut short ({} bytes)"};
constexpr BenchText NO_CLOSING_RECORD = {"닫는 레코드(주소가 0인 레코드)가 없습니다",
                                         "it has no closing record (a record whose address is 0)"};
constexpr BenchText RECORD_CUT_SHORT = {"바이트 {}의 레코드가 잘려 있습니다",
                                        "its record at byte {} is cut short"};
constexpr BenchText BYTES_AFTER_CLOSING = {"닫는 레코드 뒤에 {} 바이트가 더 있습니다(바이트 {})",
                                           "{} bytes follow its closing record at byte {}"};
constexpr BenchText RECORD_PAST_END = {"바이트 {}의 {} 바이트 레코드가 파일 끝을 넘어갑니다",
                                       "its record at byte {} of {} bytes runs past the end of the "
                                       "file"};

}  // namespace

Expected<void, std::string> CheckBinWalk(const std::string& path, const ImageSource& images) {
    auto file = images.Open(path);
    if (!file) {
        return {};
    }
    const std::uint64_t size = file->Size();
    std::array<std::uint8_t, BIN_SIGNATURE.size()> signature{};
    if (file->Read(signature) != signature.size() ||
        !std::equal(BIN_SIGNATURE.begin(), BIN_SIGNATURE.end(), signature.begin())) {
        return {};
    }
    if (size < BIN_HEADER_SIZE) {
        return Filled(HEADER_CUT_SHORT, {std::to_string(size)});
    }
    std::uint64_t position = BIN_HEADER_SIZE;
    for (;;) {
        if (position == size) {
            return std::string(NO_CLOSING_RECORD);
        }
        std::array<std::uint8_t, RECORD_HEAD_SIZE> head{};
        if (size - position < RECORD_HEAD_SIZE || !file->SeekTo(position) ||
            file->Read(head) != head.size()) {
            return Filled(RECORD_CUT_SHORT, {std::to_string(position)});
        }
        const std::uint32_t address =
            DecodeLittleEndian(std::span(head).subspan<RECORD_ADDRESS_OFFSET, WIRE_NUMBER_SIZE>());
        const std::uint32_t length =
            DecodeLittleEndian(std::span(head).subspan<RECORD_LENGTH_OFFSET, WIRE_NUMBER_SIZE>());
        const std::uint64_t dataStart = position + RECORD_HEAD_SIZE;
        if (address == 0) {
            if (dataStart != size) {
                return Filled(BYTES_AFTER_CLOSING,
                              {std::to_string(size - dataStart), std::to_string(position)});
            }
            return {};
        }
        if (length > size - dataStart) {
            return Filled(RECORD_PAST_END, {std::to_string(position), std::to_string(length)});
        }
        position = dataStart + length;
    }
}

}  // namespace kestrel

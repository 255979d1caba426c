// Fixed sizes and counts of the download engine and its wire format.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kestrel {

inline constexpr int MAX_SLOTS = 5;
inline constexpr int MAX_DEVICES = 8;
inline constexpr std::uint32_t TIMER_ID_BASE = 1125;
inline constexpr std::size_t CHUNK_SIZE = 65530;
inline constexpr std::size_t NAME_FIELD_SIZE = 32;
inline constexpr std::size_t REGION_ENTRY_SIZE = 268;
inline constexpr std::size_t REGION_NAME_SIZE = 260;
// A region entry: its start, its length, then its name.
inline constexpr std::size_t REGION_START_OFFSET = 0;
inline constexpr std::size_t REGION_LENGTH_OFFSET = 4;
inline constexpr std::size_t REGION_NAME_OFFSET = 8;
inline constexpr int MAX_REGIONS = 25;
inline constexpr int MAX_CHAIN_NAMES = 5;
inline constexpr std::uint32_t BOOT_PART_SIZE = 262144;
inline constexpr std::size_t REPLY_SIZE = 3;
// Every number on the wire: unsigned 32-bit, least significant byte first.
inline constexpr std::size_t WIRE_NUMBER_SIZE = 4;

// A chain-list name (and the text after the last name) holds at most this many bytes.
inline constexpr std::size_t MAX_CHAIN_NAME_LENGTH = 259;
// Longest path the host's file system accepts (PATH_MAX less its terminator).
inline constexpr std::size_t MAX_PATH_LENGTH = 4095;
// Largest length that fits the wire's 4-byte length field.
inline constexpr std::uint64_t MAX_WIRE_LENGTH = 0xFFFFFFFFu;

inline constexpr std::string_view STREAM_HEADER = "MCIF";
inline constexpr std::string_view REGION_SIGNATURE = "N000FF\n";
inline constexpr std::string_view BIN_SIGNATURE = "B000FF\n";
inline constexpr std::size_t BIN_HEADER_SIZE = 15;
// A BIN header: the signature, then the image's start and length.
inline constexpr std::size_t BIN_START_OFFSET = 7;
inline constexpr std::size_t BIN_LENGTH_OFFSET = 11;
// A BIN record's head: address, length, checksum; its data follows.
inline constexpr std::size_t RECORD_HEAD_SIZE = 12;
inline constexpr std::size_t RECORD_ADDRESS_OFFSET = 0;
inline constexpr std::size_t RECORD_LENGTH_OFFSET = 4;
inline constexpr std::string_view REPLY_ACK = "ACK";
inline constexpr std::string_view REPLY_NAK = "NAK";
inline constexpr std::string_view CHAIN_LIST_NAME = "chain.lst";
inline constexpr std::string_view BOOT_PART_NAME = "EBOOT.nb0";
inline constexpr std::string_view OS_PART_NAME = "NK.bin";

inline constexpr std::string_view PIPE_OUT_NAME = "PIPE01";
inline constexpr std::string_view PIPE_IN_NAME = "PIPE00";

static_assert(REGION_NAME_OFFSET + REGION_NAME_SIZE == REGION_ENTRY_SIZE);
static_assert(BIN_START_OFFSET == BIN_SIGNATURE.size());
static_assert(BIN_LENGTH_OFFSET + WIRE_NUMBER_SIZE == BIN_HEADER_SIZE);
static_assert(REPLY_ACK.size() == REPLY_SIZE && REPLY_NAK.size() == REPLY_SIZE);

// The device-interface class that the devices' bulk driver registers (lower case, no braces).
inline constexpr std::string_view DEVICE_INTERFACE_CLASS = "00873fdf-61a8-11d1-aa5e-00c04fb1728b";

}  // namespace kestrel

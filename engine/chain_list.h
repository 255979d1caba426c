// Reading a chain list and the BIN headers of the images it names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "device_record.h"
#include "download_context.h"
#include "region_table.h"

namespace kestrel {

// Reads the list at slot's path into names and table (which the caller has zero-filled), then
// each listed image's header into its entry. On failure it has shown its own application box and
// left names and table as they were. A list with more than MAX_CHAIN_NAMES names, a line of more
// than 259 bytes or a listed path the file system cannot take is refused whole. Its boxes go
// through the download's context, so none is shown once the download has been asked to stop.
bool ReadChainList(DownloadContext& context, int slot, RegionTable& table, ChainNames& names);

// The box text that refuses the list at listPath for what no table can hold (too many names, a
// line too long, a listed path too long), so that it is refused before any of it is sent; nullopt
// when it has room, and also when it cannot be opened or is invalid (ReadChainList tells those).
std::optional<std::string_view> ChainListLimitRefusal(const std::string& listPath);

// Fills entry from the BIN header of the image called name beside the slot's file. On failure it
// has shown its box and left the entry untouched. Bytes past the end of the file read as 0xFF.
bool ReadBinHeader(DownloadContext& context, int slot, std::string_view name, RegionEntry& entry);

}  // namespace kestrel

// The length of an image file, told to the operator when the file cannot be opened.
#pragma once

#include <cstdint>
#include <string>

#include "download_context.h"

namespace kestrel {

// The file's length, from its open size. When it cannot be opened, shows "파일을 열수 없습니다."
// titled "파일 에러" and gives 0. Lengths past 32 bits are returned whole, so that the caller can
// refuse them instead of cutting them.
std::uint64_t GetFileLength(DownloadContext& context, const std::string& path);

}  // namespace kestrel

// How each event of a download reads in a trace. The fakes log these texts and tests build their
// expected traces from the same functions, so the two cannot drift apart.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kestrel::testing::trace {

std::string Open(std::string_view pipePath);
std::string OpenFailed(std::string_view pipePath);
std::string Write(std::size_t size);
// A read of up to `requested` bytes and what it handed back.
std::string Read(std::size_t requested, std::string_view received);
std::string ReadFailed(std::size_t requested);
// A read that does not wait, of up to `requested` bytes, and what it found.
std::string ReadWaiting(std::size_t requested, std::string_view received);
// A read made once the read script had run out; the fake then stops the download.
std::string ReadUnscripted(std::size_t requested);
std::string Close(std::string_view pipePath);
std::string Pause(std::chrono::milliseconds duration);
std::string State(std::int32_t state);
std::string ErrorBox(int row, std::string_view text, std::string_view title);
std::string ApplicationBox(int row, std::string_view text);
std::string TimerStart(std::uint32_t timerId);
std::string BarReset(int row);
std::string FileGroup(int slot, std::string_view name, std::uint32_t length);
std::string Checksum(std::uint32_t checksum);
// The observer told of stale bytes read away: the first of them, and how many in all.
std::string StaleBytes(std::string_view firstBytes, std::size_t count);

// The observer told of a reply: its bytes.
std::string ReplyBytes(std::string_view reply);

// Printable bytes as they are, others as \xNN.
std::string Printable(std::string_view bytes);

}  // namespace kestrel::testing::trace

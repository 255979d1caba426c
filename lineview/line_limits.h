// How much of the line the view keeps: enough for a plant's line, and never more whatever the
// broker carries, so that its memory stays bounded.
#pragma once

#include <chrono>
#include <cstddef>

namespace kestrel::lineview {

// Benches shown; a line has tens of them.
inline constexpr std::size_t MAX_STATIONS = 256;
// Places of one bench shown; a bench has eight.
inline constexpr std::size_t MAX_PLACES_PER_STATION = 64;
// Unit ids remembered to drop the repeats of an at-least-once delivery; a repeat comes soon after
// its first delivery (a reconnection, a bench's restart), never a day of units later.
inline constexpr std::size_t SEEN_UNIT_IDS = 50000;
// Failures in the list of the last failures.
inline constexpr std::size_t LAST_FAILURES = 50;
// Bytes kept of a name or a text from a record, and of a failure's text.
inline constexpr std::size_t MAX_NAME_BYTES = 200;
inline constexpr std::size_t MAX_TEXT_BYTES = 1000;
// A message larger than this is no place state, status or unit record of a bench.
inline constexpr std::size_t MAX_PAYLOAD_BYTES = 1 << 20;
// Browsers following the stream at once, and events waiting for one of them: a browser that
// falls this far behind is dropped (it reconnects and gets a fresh snapshot).
inline constexpr std::size_t MAX_STREAM_CLIENTS = 32;
inline constexpr std::size_t MAX_WAITING_EVENTS = 1000;
// How often the stream says it is alive, so that a page notices a service that stopped.
inline constexpr std::chrono::seconds KEEP_ALIVE_EVERY{5};
// How often units per hour are counted again, as the last hour moves on.
inline constexpr std::chrono::seconds RECOUNT_EVERY{10};

}  // namespace kestrel::lineview

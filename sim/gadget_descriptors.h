// The FunctionFS descriptor and string blocks of the simulator's USB device: one vendor-specific
// interface with a bulk IN and a bulk OUT endpoint, for full, high and super speed.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kestrel::sim {

// Which endpoint the interface lists first. The link takes endpoint 0 as its input pipe
// ("PIPE00") and endpoint 1 as its output pipe ("PIPE01"); OutFirst makes a device that is the
// other way round, for testing that the host refuses it.
enum class EndpointOrder { InFirst, OutFirst };

// What is written first to ep0 of a FunctionFS mount. The kernel then makes ep1 and ep2 for the
// two endpoints in the order given; it chooses their addresses itself.
std::vector<std::uint8_t> GadgetDescriptors(EndpointOrder order);
// What is written to ep0 next: the interface's name in US English.
std::vector<std::uint8_t> GadgetStrings(std::string_view interfaceName);

}  // namespace kestrel::sim

// Every protocol pause goes through a pacer, so that tests can take them without waiting.
#pragma once

#include <chrono>
#include <stop_token>

namespace kestrel {

class Pacer {
public:
    virtual ~Pacer() = default;
    // Pauses for the protocol's duration (scaled as the pacer is set); returns at once, early,
    // when a stop is requested. Thread-safe: one pacer may serve every download thread.
    virtual void Pause(std::chrono::milliseconds duration, std::stop_token stop) = 0;
    // The factor every pause is scaled by, as a run's report names the pace it ran at.
    virtual double PaceFactor() const = 0;
};

}  // namespace kestrel

// The pacer of real downloads: precise sleeps on the monotonic clock, cut short by a stop.
#pragma once

#include "pacer.h"

namespace kestrel {

class RealPacer final : public Pacer {
public:
    // paceFactor scales every pause: 1 on a bench; less for the demo and end-to-end tests.
    explicit RealPacer(double paceFactor = 1.0) : m_paceFactor(paceFactor) {}
    void Pause(std::chrono::milliseconds duration, std::stop_token stop) override;
    double PaceFactor() const override { return m_paceFactor; }

private:
    double m_paceFactor;
};

}  // namespace kestrel

#pragma once
// A clock that moves only when the session sleeps (or a test moves it), and an environment that
// runs a session on it and on the scripted TCP library.
#include <chrono>
#include <vector>

#include "GatewaySession.h"

namespace telvio112::testing {

class SessionFakeTcp;

struct SessionFakeClock {
    using Clock = std::chrono::steady_clock;
    Clock::time_point now = Clock::time_point() + std::chrono::hours(1);
    std::vector<std::chrono::milliseconds> sleeps;
    int yields = 0;

    void Advance(std::chrono::milliseconds duration) { now += duration; }
    std::chrono::milliseconds Elapsed(Clock::time_point since) const {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now - since);
    }
    // Sleeps of at least the given length.
    int CountSleeps(std::chrono::milliseconds length) const;
};

// An environment over the fake library and clock, with the given configuration and a random
// source that yields the given numbers in turn (then 0.5).
SessionEnvironment MakeSessionEnvironment(SessionFakeTcp& tcp, SessionFakeClock& clock, const ComponentConfig& config,
                                          std::vector<double> randomNumbers = {});

}  // namespace telvio112::testing

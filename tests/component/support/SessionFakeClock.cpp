/*
 * Builds a session environment whose time, pauses, yields and random numbers are under the test's
 * control. A sleep returns at once: it is recorded and moves the fake clock on by its length, so
 * later time queries see it as passed.
 */
#include "support/SessionFakeClock.h"

#include <algorithm>
#include <memory>
#include <string>

#include "support/SessionFakeTcp.h"

namespace telvio112::testing {

int SessionFakeClock::CountSleeps(std::chrono::milliseconds length) const {
    return static_cast<int>(std::count(sleeps.begin(), sleeps.end(), length));
}

// The environment keeps references to tcp and clock, so both must outlive it.
SessionEnvironment MakeSessionEnvironment(SessionFakeTcp& tcp, SessionFakeClock& clock, const ComponentConfig& config,
                                          std::vector<double> randomNumbers) {
    SessionEnvironment environment;
    environment.Library = &tcp;
    environment.Now = [&clock] { return clock.now; };
    environment.Sleep = [&clock, &tcp](std::chrono::milliseconds duration) {
        clock.sleeps.push_back(duration);
        clock.now += duration;
        // The longer pauses go into the call record too, so tests can see where they fall.
        if (duration.count() > 1) tcp.calls.push_back("sleep " + std::to_string(duration.count()));
    };
    environment.YieldHook = [&clock] { ++clock.yields; };
    // The numbers and the position are shared, so copies of the Random function continue one
    // sequence instead of each starting again.
    auto numbers = std::make_shared<std::vector<double>>(std::move(randomNumbers));
    auto next = std::make_shared<size_t>(0);
    environment.Random = [numbers, next] { return *next < numbers->size() ? (*numbers)[(*next)++] : 0.5; };
    environment.Config = config;
    return environment;
}

}  // namespace telvio112::testing

#pragma once
// The component runs each transaction on the caller's thread and lets the host process its
// pending events meanwhile through a yield hook. By default the hook processes the Qt event
// queue when an application object exists. Calls are throttled: the hook runs at most once every
// few milliseconds however often the component asks.
#include <chrono>
#include <functional>

namespace telvio112 {

using YieldHook = std::function<void()>;

// The least time between two runs of the hook that Yield asks for.
inline constexpr std::chrono::milliseconds kYieldInterval{5};

// Sets the hook of the calling thread; an empty hook restores the default.
void SetYieldHook(YieldHook hook);
// Asks for a yield; runs the hook when the last run is at least the throttle interval ago.
void Yield();
// Runs the hook now, without throttling.
void YieldNow();

}  // namespace telvio112

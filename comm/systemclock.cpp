#include "systemclock.h"

#include <chrono>

namespace {

std::int64_t CounterNow()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr std::int64_t kCounterFrequency = 1'000'000'000;

} // namespace

namespace SystemClock {

void Timer::Start()
{
    running = true;
    frequency = kCounterFrequency;
    startCount = CounterNow();
    stoppedCount = 0;
}

void Timer::Stop()
{
    if (!running)
        return;
    stoppedCount = CounterNow() - startCount;
    running = false;
}

std::int64_t Timer::ElapsedMs() const
{
    if (running)
        return (CounterNow() - startCount) * 1000 / frequency;
    if (frequency <= 0)
        return 0;
    return stoppedCount * 1000 / frequency;
}

} // namespace SystemClock

std::int64_t GetSystemMs()
{
    // Constructed on first use, which static initialisation of this unit makes happen
    // before main; a function-local static keeps other units' static initialisers safe.
    static const SystemClock::SystemTimer programClock;
    return programClock.ElapsedMs();
}

namespace {
// Starts the program clock before main, so that it counts from program start.
const std::int64_t kClockStarted = GetSystemMs();
}

/*
 * Reads a millisecond clock and the calendar clock at each start, and measures later times against
 * one or the other, depending on how long the run has lasted.
 */
#include "elapsedtimer.h"

#include <chrono>
#include <ctime>
#include <iostream>

namespace {

std::uint32_t ClockMs()
{
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

void ElapsedTimer::Start(const std::string& name)
{
    if (!name.empty())
        std::cout << name << std::endl;
    running = true;
    accumulated = 0;
    startClock = ClockMs();
    startTime = static_cast<std::int64_t>(std::time(nullptr));
}

void ElapsedTimer::Stop(const std::string& name)
{
    if (!name.empty())
        std::cout << name << std::endl;
    if (!running)
        return;
    // Start has zeroed the sum, so this is the length of one run.
    accumulated += ElapsedSeconds();
    running = false;
}

double ElapsedTimer::ElapsedSeconds() const
{
    const std::int64_t calendar = static_cast<std::int64_t>(std::time(nullptr)) - startTime;
    if (calendar >= 3600)
        return static_cast<double>(calendar);
    // Unsigned subtraction survives one wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    return static_cast<double>(static_cast<std::uint32_t>(ClockMs() - startClock)) / 1000.0;
}

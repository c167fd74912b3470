#pragma once
// A coarse stopwatch in seconds on wall time (never processor time), behind the serial
// receive time-outs, the command runner's time-out and the script timers.

#include <cstdint>
#include <string>

struct ElapsedTimer {
    bool running = false;
    std::uint32_t startClock = 0;   // monotonic milliseconds at the last start
    std::int64_t startTime = 0;     // calendar seconds at the last start
    double accumulated = 0;         // seconds measured between starts and stops

    void Start(const std::string& name = {});
    void Stop(const std::string& name = {});
    // Seconds since the last Start, whether running or not; whole seconds once an
    // hour has passed, when the millisecond count could have wrapped.
    double ElapsedSeconds() const;
};

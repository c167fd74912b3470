#pragma once
// The program's clocks. `SystemClock::Timer` is the high-resolution stopwatch behind
// expectation deadlines and the link watchdog; `GetSystemMs` is the program-wide clock,
// milliseconds since start-up, safe to read from any thread. Both run on the monotonic
// clock, so a change of the wall clock never moves a deadline.

#include <cstdint>

namespace SystemClock {

class Timer {
public:
    virtual ~Timer() = default;
    void Start();
    void Stop();
    std::int64_t ElapsedMs() const;
    double ElapsedSeconds() const { return static_cast<double>(ElapsedMs()) * 0.001; }
    bool IsRunning() const { return running; }

private:
    std::int64_t frequency = 0;   // counts per second of the counter, read at each start
    std::int64_t startCount = 0;
    bool running = false;
    std::int64_t stoppedCount = 0;
};

// Starts when constructed and stops when destroyed.
class SystemTimer : public Timer {
public:
    SystemTimer() { Start(); }
    ~SystemTimer() override { Stop(); }
};

} // namespace SystemClock

// Milliseconds since the program started; never decreases.
std::int64_t GetSystemMs();

#pragma once
// A thread that does nothing but read the clock: a gap between two of its readings is a
// stall of the whole machine (the virtual machine paused, the host's cores taken), not of
// the program measured beside it. A GUI benchmark tells its long events apart with it:
// an event over its target while the witness, on another core, saw a gap of its own was
// the machine's.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

class StallWitness {
public:
    using Clock = std::chrono::steady_clock;

    StallWitness()
    {
        watcher = std::thread([this] {
            auto last = Clock::now();
            while (!stop.load(std::memory_order_relaxed)) {
                const auto now = Clock::now();
                if (now - last >= kGap) {
                    std::lock_guard guard(lock);
                    gaps.emplace_back(Ns(last), Ns(now));
                    if (gaps.size() > kKept)
                        gaps.pop_front();
                }
                last = now;
            }
        });
    }

    ~StallWitness()
    {
        stop = true;
        watcher.join();
    }

    StallWitness(const StallWitness&) = delete;
    StallWitness& operator=(const StallWitness&) = delete;

    static std::int64_t Ns(Clock::time_point t)
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
    }

    // The witness stood still for at least kGap within [fromNs, toNs].
    bool StalledDuring(std::int64_t fromNs, std::int64_t toNs) const
    {
        std::lock_guard guard(lock);
        return std::any_of(gaps.begin(), gaps.end(), [&](const auto& gap) {
            return std::min(gap.second, toNs) - std::max(gap.first, fromNs) >= kGap.count() / 2;
        });
    }

    static constexpr std::chrono::nanoseconds kGap = std::chrono::milliseconds(8);

private:
    static constexpr std::size_t kKept = 100000;
    std::atomic<bool> stop{false};
    mutable std::mutex lock;
    std::deque<std::pair<std::int64_t, std::int64_t>> gaps;
    std::thread watcher;
};

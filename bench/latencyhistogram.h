#pragma once
// Durations counted in a histogram of fixed size, for benchmarks that take more samples
// than they should keep: its memory does not grow with the run, so a resident-memory
// figure taken meanwhile stays the program's. Quantiles are those Percentile gives over
// the same samples (nearest rank), each within 0.05 % of the sample's value: below 2 µs
// a bin is one nanosecond wide, above it 2048 bins share each doubling.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

class LatencyHistogram {
public:
    void Add(double ms)
    {
        ++bins[Bin(static_cast<std::uint64_t>(std::llround(std::clamp(ms * 1e6, 0.0, kMaxNs))))];
        ++count;
    }

    std::uint64_t Count() const { return count; }

    // The p-quantile (0..1) in milliseconds; 0 for no samples.
    double Percentile(double p) const
    {
        if (count == 0)
            return 0;
        const auto rank = std::min(count - 1, static_cast<std::uint64_t>(static_cast<double>(count) * p));
        std::uint64_t seen = 0;
        for (std::size_t bin = 0; bin < bins.size(); ++bin) {
            seen += bins[bin];
            if (seen > rank)
                return Middle(bin) / 1e6;
        }
        return kMaxNs / 1e6;
    }

private:
    static constexpr int kSubBits = 11;
    static constexpr std::uint64_t kHalf = std::uint64_t{1} << (kSubBits - 1);
    static constexpr double kMaxNs = 1e12;   // longer samples count as 1000 s
    static constexpr int kDoublings = 30;    // 2^(kDoublings + kSubBits) ns > kMaxNs

    // Below 2^kSubBits ns the bin is the value; above, bin (e, v >> e) for the doubling e
    // in which v lies, so that every doubling has kHalf bins of width 2^e.
    static std::size_t Bin(std::uint64_t ns)
    {
        if (ns < 2 * kHalf)
            return static_cast<std::size_t>(ns);
        int e = 0;
        while ((ns >> e) >= 2 * kHalf)
            ++e;
        return static_cast<std::size_t>(kHalf * e + (ns >> e));
    }

    static double Middle(std::size_t bin)
    {
        if (bin < 2 * kHalf)
            return static_cast<double>(bin);
        const std::uint64_t e = (bin - kHalf) / kHalf;   // bins kHalf*(e+1) .. kHalf*(e+2)-1 have width 2^e
        const std::uint64_t low = (bin - kHalf * e) << e;
        return static_cast<double>(low) + static_cast<double>((std::uint64_t{1} << e) - 1) / 2;
    }

    std::array<std::uint64_t, kHalf * (kDoublings + 2)> bins{};
    std::uint64_t count = 0;
};

// How fast the link cuts frames, and what matching one payload costs as the number of
// pending expectations grows. Prints a table; run it from a Release build.
#include "comm/expectationtable.h"
#include "comm/frameparser.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from)
{
    return std::chrono::duration<double>(Clock::now() - from).count();
}

QByteArray Stream(int frames)
{
    std::mt19937 rng(7);
    QByteArray out;
    for (int i = 0; i < frames; ++i) {
        QByteArray payload(static_cast<int>(rng() % 40) + 1, '\0');
        for (char& c : payload)
            c = static_cast<char>(rng());
        GenericFrameParserCallbacks set = FrameParserDNT();
        set.wrap(set.config, payload);
        out.append(payload);
    }
    return out;
}

void BenchCutting()
{
    const QByteArray stream = Stream(200000);
    GenericFrameParserCallbacks set = FrameParserDNT();
    std::mutex parserLock;   // the link takes it for every byte
    const auto check = [&](unsigned char, QByteArray& buffer, bool& discard) {
        std::lock_guard guard(parserLock);
        bool complete = false;
        set.check(set.config, buffer, discard, complete);
        return complete;
    };
    long frames = 0;
    FrameAssembler assembler;
    const auto start = Clock::now();
    for (qsizetype at = 0; at < stream.size(); at += 512)   // chunks as a port hands them over
        assembler.Feed(stream.mid(at, 512), check, [&](const QByteArray&) { ++frames; });
    const double s = Seconds(start);
    std::printf("%-40s %10.1f MB/s  (%ld frames, %.1f MB)\n", "DNT frame cutting", stream.size() / s / 1e6, frames,
                stream.size() / 1e6);
}

void BenchMatching(int pending)
{
    ExpectationTable table;
    for (int i = 0; i < pending; ++i) {
        Expectation e;
        e.regex = QByteArray("^\\x2D\\x00\\xE1\\x") + QByteArray::number(0x10 + i % 200, 16) + "[\\x00-\\xFF]{2}\\x13";
        e.deadline = 1000 + i;
        table.Add(e);
    }
    const QByteArray payload("\x13\x00\x01\x02\x03", 5);   // matches none: the whole table is walked
    table.TakeMatch(payload);   // patterns compile on first use
    const int rounds = std::max(20, 200000 / pending);
    const auto start = Clock::now();
    for (int r = 0; r < rounds; ++r)
        table.TakeMatch(payload);
    const double us = Seconds(start) / rounds * 1e6;
    std::printf("match one payload, %6d pending %12.2f us\n", pending, us);
}

} // namespace

int main()
{
    std::printf("%-40s %s\n", "case", "result");
    BenchCutting();
    for (int n : {1, 100, 10000})
        BenchMatching(n);
    return 0;
}

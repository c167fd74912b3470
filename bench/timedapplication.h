#pragma once
// What the GUI benchmarks measure the event loop with: an application that times the
// handling of every event it dispatches and a loop that runs until a condition holds.

#include "percentile.h"
#include "stallwitness.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Times the handling of every event the loop dispatches (nested deliveries count within
// the outer one).
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;
    bool measuring = false;
    double longestMs = 0;
    int over16 = 0;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (depth++ > 0 || !measuring) {
            const bool done = QApplication::notify(receiver, event);
            --depth;
            return done;
        }
        const auto start = StallWitness::Clock::now();
        // Taken before the event is handled: a deferred delete ends its receiver.
        const int type = event->type();
        const char* const receiverClass = receiver->metaObject()->className();
        const bool done = QApplication::notify(receiver, event);
        --depth;
        const auto end = StallWitness::Clock::now();
        const double ms = std::chrono::duration<double, std::milli>(end - start).count();
        longestMs = std::max(longestMs, ms);
        if (ms > 16) {
            ++over16;
            if (longEvents.size() < kLongEventsKept)
                longEvents.push_back({StallWitness::Ns(start), StallWitness::Ns(end), ms, type, receiverClass});
        } else {
            longestShortMs = std::max(longestShortMs, ms);
        }
        return done;
    }

    // From now on, events over 16 ms during which the whole machine stalled can be told
    // from the program's own.
    void WatchTheMachine() { witness = std::make_unique<StallWitness>(); }

    // The longest event that no stall of the machine explains, and how many of the events
    // over 16 ms the machine's stalls explain (none without WatchTheMachine).
    // Over 16 ms, also what the longest of them was: its event type and receiver's class.
    struct OwnEvents {
        double longestMs = 0;
        int machineOver16 = 0;
        int longestType = 0;
        const char* longestReceiver = "";
        // "; the longest: event 12 to QWidget" when one was over 16 ms.
        QString Describe() const
        {
            return longestMs > 16 ? QStringLiteral("; the longest: event %1 to %2").arg(longestType).arg(QLatin1String(longestReceiver))
                                  : QString();
        }
    };
    OwnEvents Own() const
    {
        OwnEvents own{longestShortMs, 0};
        for (const LongEvent& e : longEvents) {
            if (witness && witness->StalledDuring(e.startNs, e.endNs)) {
                ++own.machineOver16;
            } else if (e.ms > own.longestMs) {
                own.longestMs = e.ms;
                own.longestType = e.type;
                own.longestReceiver = e.receiverClass;
            }
        }
        return own;
    }

private:
    struct LongEvent {
        std::int64_t startNs, endNs;
        double ms;
        int type;
        const char* receiverClass;
    };
    static constexpr std::size_t kLongEventsKept = 10000;
    int depth = 0;
    double longestShortMs = 0;
    std::vector<LongEvent> longEvents;
    std::unique_ptr<StallWitness> witness;
};

// Runs the event loop, sleeping while it has nothing to do, until done() holds.
inline void RunLoopUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    loop.exec();
}


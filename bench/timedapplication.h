#pragma once
// What the GUI benchmarks measure the event loop with: an application that times the
// handling of every event it dispatches and a loop that runs until a condition holds.

#include "percentile.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <functional>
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
        QElapsedTimer t;
        t.start();
        const bool done = QApplication::notify(receiver, event);
        --depth;
        const double ms = t.nsecsElapsed() / 1e6;
        longestMs = std::max(longestMs, ms);
        over16 += ms > 16 ? 1 : 0;
        return done;
    }

private:
    int depth = 0;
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


#pragma once
// The program's one link: a serial link that keeps its port settings itself. The serial
// settings dialog hands it the user's choice; a running link restarts at the next
// supervisor tick when the choice differs from the settings it was opened with.

#include "threadedifaceserial.h"

class EventDrivenSerialIface : public ThreadedIfaceSerial {
    Q_OBJECT
public:
    explicit EventDrivenSerialIface(QObject* parent = nullptr);
    ~EventDrivenSerialIface() override;

    // GUI thread. Stores the settings; nothing else happens until the supervisor's tick.
    void SetPortConfig(const QString& newPort, int newBaud, bool newCts, int newParity);

private:
    int baud = 0;
    int parityCode = 0;
    bool ctsEnabled = false;
    QString portName;
};

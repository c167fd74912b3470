/*
 * Stores a serial link's port settings and lets the base class fetch them through getter
 * callbacks, so SetPortConfig only has to change members.
 */
#include "eventdrivenserialiface.h"

EventDrivenSerialIface::EventDrivenSerialIface(QObject* parent) : ThreadedIfaceSerial(parent)
{
    name = QStringLiteral("EventDrivenSerialIface");
    SetPortConfig(QString(), 9600, false, 0);
    // The getters capture this and read the members on each call, so they always give the latest
    // stored settings.
    WhenGetPort = [this](QString* value) { *value = portName; };
    WhenGetBaudRate = [this](int* value) { *value = baud; };
    WhenGetParity = [this](int* value) { *value = parityCode; };
    WhenGetCts = [this](bool* value) { *value = ctsEnabled; };
}

EventDrivenSerialIface::~EventDrivenSerialIface()
{
    // The getters read this object's settings; no supervisor may ask them any more.
    Shutdown();
}

void EventDrivenSerialIface::SetPortConfig(const QString& newPort, int newBaud, bool newCts, int newParity)
{
    portName = newPort;
    baud = newBaud;
    ctsEnabled = newCts;
    parityCode = newParity;
}

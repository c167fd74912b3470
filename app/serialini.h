#pragma once
// serial.ini in the program folder: the port, baud rate, CTS flow control and link mode
// that the serial settings dialog offers first. Four "KEY = value" lines.

#include <QString>

struct SerialIni {
    // Each as read, or its default when the key is missing.
    QString port = QStringLiteral("COM1");
    QString baudRate = QStringLiteral("115200");
    QString cts = QStringLiteral("1");
    QString protocol = QStringLiteral("API");

    static QString File();
    static SerialIni Read();
    // Replaces the file with the four lines COMPORT, BAUDRATE, CTS ("true" or "false")
    // and PROTOCOL; false when it cannot be written.
    static bool Write(const QString& port, int baudRate, bool cts, const QString& protocol);
};

/*
 * Converts between the four serial settings and the keys of the file, by way of KeyValueFile.
 */
#include "serialini.h"

#include "comm/appfolder.h"
#include "comm/keyvaluefile.h"

QString SerialIni::File()
{
    return AppPath(QStringLiteral("serial.ini"));
}

SerialIni SerialIni::Read()
{
    KeyValueFile file;
    file.Read(File());
    SerialIni s;
    // The field still holds its default here and is passed as the fallback, so a missing key
    // leaves it as it was.
    s.port = file.Value(QStringLiteral("COMPORT"), s.port);
    s.baudRate = file.Value(QStringLiteral("BAUDRATE"), s.baudRate);
    s.cts = file.Value(QStringLiteral("CTS"), s.cts);
    s.protocol = file.Value(QStringLiteral("PROTOCOL"), s.protocol);
    return s;
}

bool SerialIni::Write(const QString& port, int baudRate, bool cts, const QString& protocol)
{
    // Starts from an empty KeyValueFile and does not read the old file, so other keys in it are
    // not carried over.
    KeyValueFile file;
    file.Set(QStringLiteral("COMPORT"), port);
    file.Set(QStringLiteral("BAUDRATE"), QString::number(baudRate));
    file.Set(QStringLiteral("CTS"), cts ? QStringLiteral("true") : QStringLiteral("false"));
    file.Set(QStringLiteral("PROTOCOL"), protocol);
    return file.Write(File());
}

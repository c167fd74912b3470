/*
 * Computes an image's CRC before and after padding it to an even length, and writes the padded one
 * to a text file beside the image.
 */
#include "crc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

std::uint16_t Crc16RfModule(const QByteArray& data)
{
    return Crc16Generic(data, 0x0000, 0x1021, 0x0000, true);
}

ImageCrc ComputeImageCrc(const QByteArray& binBytes)
{
    ImageCrc r;
    r.image = binBytes;
    r.rawCrc = Crc16RfModule(r.image);
    r.rawLength = static_cast<int>(r.image.size());
    if (r.image.size() % 2)
        r.image.append('\0');
    r.evenCrc = Crc16RfModule(r.image);
    r.evenLength = static_cast<int>(r.image.size());
    return r;
}

bool WriteCrcFile(const QString& binPath, ImageCrc* result)
{
    QFile bin(binPath);
    if (!bin.open(QIODevice::ReadOnly))
        return false;
    const ImageCrc crc = ComputeImageCrc(bin.readAll());

    const QFileInfo info(binPath);
    // "a.b.bin" becomes "a.b.crc". QSaveFile replaces an existing file only on commit, so a failed
    // write leaves the old one intact.
    QSaveFile out(info.dir().filePath(info.completeBaseName() + QStringLiteral(".crc")));
    // A CRC of 0x2A is written as "002a".
    const QByteArray text = QByteArray::number(crc.evenCrc, 16).rightJustified(4, '0');
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return false;
    if (result)
        *result = crc;
    return true;
}

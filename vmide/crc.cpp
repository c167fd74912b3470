#include "crc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

std::uint8_t Reverse8(std::uint8_t b)
{
    std::uint8_t r = 0;
    for (int i = 0; i < 8; ++i)
        r = static_cast<std::uint8_t>(r << 1 | (b >> i & 1));
    return r;
}

std::uint16_t Reverse16(std::uint16_t w)
{
    return static_cast<std::uint16_t>(Reverse8(static_cast<std::uint8_t>(w)) << 8 | Reverse8(static_cast<std::uint8_t>(w >> 8)));
}

}  // namespace

std::uint16_t Crc16Generic(const QByteArray& data, std::uint16_t initial, std::uint16_t polynomial,
                           std::uint16_t finalXor, bool reflect)
{
    std::uint16_t crc = initial;
    for (const char c : data) {
        const std::uint8_t byte = reflect ? Reverse8(static_cast<std::uint8_t>(c)) : static_cast<std::uint8_t>(c);
        for (int bit = 7; bit >= 0; --bit) {
            const bool top = crc & 0x8000;
            crc = static_cast<std::uint16_t>(crc << 1);
            if (static_cast<bool>(byte >> bit & 1) != top)
                crc ^= polynomial;
        }
    }
    crc ^= finalXor;
    return reflect ? Reverse16(crc) : crc;
}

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
    QSaveFile out(info.dir().filePath(info.completeBaseName() + QStringLiteral(".crc")));
    const QByteArray text = QByteArray::number(crc.evenCrc, 16).rightJustified(4, '0');
    if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size() || !out.commit())
        return false;
    if (result)
        *result = crc;
    return true;
}

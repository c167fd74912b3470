#pragma once
// The image CRC that the radio reports for a program it received, and the ".crc" file
// that a build leaves beside its ".bin".

#include "comm/crc16.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

// The radio's CRC: initial value 0, polynomial 0x1021, no final XOR, reflected
// (the parameters of CRC-16/KERMIT; "123456789" gives 0x2189).
std::uint16_t Crc16RfModule(const QByteArray& data);

// What a build keeps of its image: the image padded to an even length, and the CRC and
// length of the image before and after the padding. The radio is compared with the even
// CRC.
struct ImageCrc {
    QByteArray image;
    std::uint16_t rawCrc = 0;
    int rawLength = 0;
    std::uint16_t evenCrc = 0;
    int evenLength = 0;
};

ImageCrc ComputeImageCrc(const QByteArray& binBytes);

// Reads the ".bin" file at binPath and writes, beside it with the extension ".crc" in
// place of ".bin", the even CRC as four lower-case hexadecimal digits and nothing else.
// False, with *result untouched, when the image cannot be read or the file not written.
bool WriteCrcFile(const QString& binPath, ImageCrc* result);

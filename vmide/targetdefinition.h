#pragma once
// The radios' VM as the target definition file ("libs/refdes.nbrprj") describes it:
// where program memory and RAM start and how large they are, the initial instruction and
// stack pointers, and extra keywords for the VM-language highlighting. The assembler
// uses the program start, the simulator the two sizes; the rest is kept and copied.

#include <QString>
#include <QStringList>

#include <cstdint>

struct TargetDefinition {
    QStringList keywords;
    std::uint16_t pgmStart = 0;
    std::uint16_t pgmSize = 13312;
    std::uint16_t ramStart = 0;
    std::uint16_t ramSize = 512;
    std::uint16_t initIp = 0;
    std::uint16_t initSp = 512;

    // Reads the file over the current values: a missing number key keeps its field, the
    // keyword list is replaced. A file that does not exist leaves everything as it was
    // and gives "Error: could not open libs file!"; otherwise the result is empty.
    QString Read(const QString& path);
};

// A number as the settings files hold it: leading blanks skipped, an optional sign,
// decimal digits up to the first other character, 0 without any digit; the low 16 bits
// of the result, however long the number.
std::uint16_t ReadDecimal16(const QString& text);

#pragma once
// What the assembler view's scripts keep between calls: their globals are built anew
// for every call, so only these survive: 256 value slots, four stopwatches, the
// script's own serial port and the folder of the last file chosen. The view owns one,
// from its construction to its end; closing the view closes the port. While the
// script's "menu" function runs, menu says where its entries go.

#include "comm/elapsedtimer.h"
#include "comm/serialupp.h"
#include "esc/value.h"

#include <QString>

#include <array>
#include <functional>

struct AsmScriptState {
    std::array<esc::Value, 256> valueSlots;
    std::array<ElapsedTimer, 4> stopwatches;
    SerialUpp port;
    QString lastFolder;

    struct MenuBuilder {
        std::function<void(const QString& label, const QString& function)> item;
        std::function<void()> separator;
    };
    const MenuBuilder* menu = nullptr;

    // Asked about every 50 ms while a serial function waits; false ends the script
    // with "stopped by user".
    std::function<bool()> poll;
};

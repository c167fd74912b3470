#pragma once
// The radio command set carried in DNT API payloads: command bytes, the local and the
// remote form of a request, and the reply patterns the windows wait for.

#include "remoteaddress.h"

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace ApiCommand {

enum : std::uint8_t {
    ExitApi = 0x01,
    Reset = 0x02,
    RegisterRead = 0x03,
    RegisterWrite = 0x04,
    LongData = 0x05,
    ReducedData = 0x07,
    DynamicParameters = 0x0A,
    MemoryTransfer = 0x0B,
    RemoteWrapper = 0x0C,
    VmUpload = 0x0D,
    VmExecute = 0x0E,
    VmExecuteWithMac = 0x8E,
};

// Memory locations of a register read.
enum Location : std::uint8_t { Tmp = 0, Ram = 1, Eeprom = 2 };
// Arguments of a memory transfer.
enum TransferAction : std::uint8_t { RamToTmp = 0, TmpToRam = 1, TmpToEeprom = 2, FactoryReset = 3 };

// A reply to command c begins with c | 0x10 (the MAC variant of VM execute is
// answered like the plain one).
constexpr std::uint8_t ReplyCode(std::uint8_t command)
{
    const std::uint8_t base = command == VmExecuteWithMac ? std::uint8_t(VmExecute) : command;
    return static_cast<std::uint8_t>(base | 0x10);
}

// Where a reply relayed from a remote radio starts, before the inner reply.
inline const QByteArray kRemoteReplyPrefix("\x2d\x00\xe1", 3);
// Offset of the four-byte guard written before a factory reset.
constexpr std::uint8_t kFactoryGuardOffset = 0x81;

// The payload of a request: the command and its arguments for the local radio, or the
// remote wrapper 0C 00, the command, the address bytes, then the arguments.
QByteArray Payload(std::uint8_t command, const QByteArray& arguments,
                   const std::optional<RemoteAddress>& remote = std::nullopt);

// One byte in a pattern: "\x" and two hexadecimal digits.
QByteArray PatternByte(std::uint8_t byte);
// "^\xRR" for the local form, "^\x2d\x00\xe1\xRR" for a relayed reply.
QByteArray ReplyPattern(std::uint8_t replyCode, bool remote);
// A single register read's reply: the reply pattern, location, offset, count, then
// "[\x00-\xFF]{n,n}".
QByteArray RegisterReadPattern(std::uint8_t location, std::uint8_t offset, std::uint8_t count, bool remote);
// A read-all step (always EEPROM); a relayed reply may carry any two bytes after 2D.
QByteArray ReadAllPattern(std::uint8_t offset, std::uint8_t count, bool remote);
inline constexpr const char* kEobPattern = "^\\x26\\xFF\\x00";

} // namespace ApiCommand

#pragma once
// The thin layer over a POSIX terminal device that the serial connection owns: open it
// exclusively with the line settings, write a block within a time bound, read bytes,
// close. Every wait also watches a wake-up descriptor so that the connection's thread
// can be interrupted at once (new data to write, or a request to end).

#include <QByteArray>
#include <QString>

#include <cstddef>

// Read and write time-outs of a port, in milliseconds, derived from the time of one
// character at its baud rate. A read of one byte waits at most
// readTotalMultiplier + readTotalConstant; a write of n bytes at most
// writeTotalMultiplier × n + writeTotalConstant.
struct SerialTimeouts {
    int readInterval = 0;
    int readTotalMultiplier = 0;
    int readTotalConstant = 0;
    int writeTotalMultiplier = 0;
    int writeTotalConstant = 0;
};

SerialTimeouts ComputeTimeouts(int baud, int byteSize, int parity, int minReadInterval);

class Serial {
public:
    enum class ReadResult { Byte, Nothing, Woken, Lost };

    Serial() = default;
    ~Serial();
    Serial(const Serial&) = delete;
    Serial& operator=(const Serial&) = delete;

    // parity: 0 none, 1 odd, 2 even, 3 mark, 4 space. Settings the device rejects (a
    // pseudo-terminal has no baud rate or modem lines) leave the open successful.
    bool Open(const QString& path, int minReadInterval, int byteSize, int baud, int parity, bool cts);
    // Waits up to the read time-out for one byte; returns early with Woken when wakeFd
    // becomes readable. Lost means the device is gone (hang-up, I/O error).
    ReadResult Read(char& byte, int wakeFd);
    // Writes the whole block within the write time-out. False when no port is open, the
    // time ran out (the rest of the block is dropped), abortFd fired, or the device is gone.
    bool Write(const char* data, std::size_t length, int abortFd);
    void Close();

    bool IsLost() const { return lost; }

private:
    bool Configure(int byteSize, int baud, int parity, bool cts);

    int fd = -1;
    bool lost = false;
    SerialTimeouts timeouts;
    // Bytes taken from the device in one read and handed out one at a time.
    char readBuffer[256] = {};
    int readPos = 0;
    int readEnd = 0;
};

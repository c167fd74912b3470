#pragma once
// Frame parser sets: where a received frame ends, how a payload is framed for sending
// and how a received frame is unwrapped. One set is in force on a link at a time.

#include <QByteArray>

#include <functional>

struct GenericFrameParserCallbacks {
    // The kind of frames a set cuts: a caller that must not write into a line of another
    // kind asks the link which set is in force.
    enum class Kind { Dnt, Line, Raw, Xbee };
    struct Config {
        QByteArray terminator;   // end-of-frame text of the line parsers; empty otherwise
    };
    // After each appended byte: complete when buffer holds one whole frame, discard
    // when buffer cannot begin a frame; neither means wait for more.
    std::function<void(Config&, QByteArray& buffer, bool& discard, bool& complete)> check;
    // Payload to frame, in place. False when the payload cannot be framed (too long for
    // the length field); data is then left as it was.
    std::function<bool(Config&, QByteArray& data)> wrap;
    // Received frame to payload, in place; empty when the frame does not unwrap.
    std::function<void(Config&, QByteArray& data)> unwrap;
    Config config;
    // A partial frame is dropped after a silence on the link. Only for the formats with a
    // length field, where a corrupt length would otherwise keep the link deaf; a line may
    // be relayed in pieces far apart and keeps its start however long the pause.
    bool partialFrameExpires = false;
    Kind kind = Kind::Raw;
};

GenericFrameParserCallbacks FrameParserDNT();
GenericFrameParserCallbacks FrameParserASCII(const QByteArray& terminator);
GenericFrameParserCallbacks FrameParserASCIIWindows();   // "\r\n"
GenericFrameParserCallbacks FrameParserASCIICarry();     // "\r"
GenericFrameParserCallbacks FrameParserASCIINewline();   // "\n"
GenericFrameParserCallbacks FrameParserRaw();
GenericFrameParserCallbacks FrameParserXBEE();

// Cuts a byte stream into frames with a check function. It keeps the partial frame
// between chunks. Unlike a plain "throw the buffer away" on discard, it drops only the
// first byte and looks at the rest again, so a frame that follows noise or a torn
// frame is still found.
class FrameAssembler {
public:
    using Check = std::function<bool(unsigned char byte, QByteArray& buffer, bool& discard)>;
    using Deliver = std::function<void(const QByteArray& frame)>;

    void Feed(const QByteArray& chunk, const Check& check, const Deliver& deliver);
    void Clear() { buffer.clear(); }
    const QByteArray& Pending() const { return buffer; }

private:
    QByteArray buffer;
};

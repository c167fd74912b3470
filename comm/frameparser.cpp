/*
 * Cuts a received byte stream into frames and converts between payloads and frames. Each factory
 * bundles a check, a wrap and an unwrap function that agree on one format, and these keep no state
 * of their own. FrameAssembler holds the partial frame: it appends one byte, asks the check, then
 * delivers, discards or waits. Because the check runs after each byte, a frame is recognised on
 * its last byte.
 */
#include "frameparser.h"

namespace {

using Config = GenericFrameParserCallbacks::Config;

unsigned Byte(const QByteArray& b, qsizetype i)
{
    return static_cast<unsigned char>(b[i]);
}

// Both length-prefixed formats carry a 16-bit length; a longer payload would go out
// with a wrapped length and desynchronise the peer.
constexpr qsizetype kMaxLengthField = 0xffff;

// The length is low byte first and counts the payload only. For fb 02 00 61 62, n is 5 and length
// is 2, so 5 - 3 >= 2 completes the frame.
void DntCheck(Config&, QByteArray& b, bool& discard, bool& complete)
{
    const qsizetype n = b.size();
    if (n == 0)
        return;
    if (Byte(b, 0) != 0xfb) {
        discard = true;
        return;
    }
    if (n < 3)
        return;
    const qsizetype length = Byte(b, 1) + 256 * Byte(b, 2);
    complete = n - 3 >= length;
}

bool DntWrap(Config&, QByteArray& p)
{
    if (p.size() > kMaxLengthField)
        return false;
    const qsizetype n = p.size();
    QByteArray frame;
    frame.reserve(n + 3);
    // A 300-byte payload (0x012c) gets the header fb 2c 01.
    frame.append(char(0xfb)).append(char(n & 0xff)).append(char((n >> 8) & 0xff)).append(p);
    p = frame;
    return true;
}

void DntUnwrap(Config&, QByteArray& f)
{
    const qsizetype n = f.size();
    if (n < 3 || Byte(f, 0) != 0xfb || n - 3 < Byte(f, 1) + 256 * Byte(f, 2)) {
        f.clear();
        return;
    }
    f.remove(0, 3);
}

void LineCheck(Config& c, QByteArray& b, bool&, bool& complete)
{
    // Every buffer ends with an empty terminator, so without the first test each byte would count
    // as a line.
    complete = !c.terminator.isEmpty() && b.endsWith(c.terminator);
}

bool LineWrap(Config& c, QByteArray& p)
{
    p.append(c.terminator);
    return true;
}

void LineUnwrap(Config& c, QByteArray& f)
{
    if (!c.terminator.isEmpty() && f.endsWith(c.terminator))
        f.chop(c.terminator.size());
}

void XbeeCheck(Config&, QByteArray& b, bool& discard, bool& complete)
{
    const qsizetype n = b.size();
    if (n == 0)
        return;
    if (Byte(b, 0) != 0x7e) {
        discard = true;
        return;
    }
    if (n < 3)
        return;
    // High byte first, the reverse of the DNT order. The 4 below is three header bytes plus the
    // checksum.
    const qsizetype length = 256 * Byte(b, 1) + Byte(b, 2);
    complete = n - 4 >= length;   // signed: a short buffer is simply not complete
}

bool XbeeWrap(Config&, QByteArray& p)
{
    if (p.size() > kMaxLengthField)
        return false;
    const qsizetype n = p.size();
    unsigned sum = 0;
    for (char c : p)
        sum += static_cast<unsigned char>(c);
    QByteArray frame;
    frame.reserve(n + 4);
    frame.append(char(0x7e)).append(char((n >> 8) & 0xff)).append(char(n & 0xff)).append(p);
    // The checksum brings the byte sum of payload and checksum to ff. Payload 01 02 sums to 03, so
    // fc follows and the frame is 7e 00 02 01 02 fc.
    frame.append(char(0xff - (sum & 0xff)));
    p = frame;
    return true;
}

void XbeeUnwrap(Config&, QByteArray& f)
{
    const qsizetype n = f.size();
    if (n < 3 || Byte(f, 0) != 0x7e || n - 4 < 256 * Byte(f, 1) + Byte(f, 2)) {
        f.clear();
        return;
    }
    unsigned sum = 0;
    // Starts after the header and includes the checksum byte: 01 + 02 + fc gives ff, and a
    // different low byte means a damaged frame.
    for (qsizetype i = 3; i < n; ++i)
        sum += Byte(f, i);
    if ((sum & 0xff) != 0xff) {
        f.clear();
        return;
    }
    f = f.mid(3, n - 4);
}

} // namespace

GenericFrameParserCallbacks FrameParserDNT()
{
    return {DntCheck, DntWrap, DntUnwrap, {}, true, GenericFrameParserCallbacks::Kind::Dnt};
}

GenericFrameParserCallbacks FrameParserASCII(const QByteArray& terminator)
{
    return {LineCheck, LineWrap, LineUnwrap, {terminator}, false, GenericFrameParserCallbacks::Kind::Line};
}

GenericFrameParserCallbacks FrameParserASCIIWindows()
{
    return FrameParserASCII("\r\n");
}

GenericFrameParserCallbacks FrameParserASCIICarry()
{
    return FrameParserASCII("\r");
}

GenericFrameParserCallbacks FrameParserASCIINewline()
{
    return FrameParserASCII("\n");
}

GenericFrameParserCallbacks FrameParserRaw()
{
    // Complete as soon as the buffer holds anything, so a check after each byte makes every byte
    // its own frame.
    return {[](Config&, QByteArray& b, bool&, bool& complete) { complete = !b.isEmpty(); },
            [](Config&, QByteArray&) { return true; }, [](Config&, QByteArray&) {}, {}, false,
            GenericFrameParserCallbacks::Kind::Raw};
}

GenericFrameParserCallbacks FrameParserXBEE()
{
    return {XbeeCheck, XbeeWrap, XbeeUnwrap, {}, true, GenericFrameParserCallbacks::Kind::Xbee};
}

// deliver gets a reference to the internal buffer, which is cleared right afterwards, so it must
// copy what it wants to keep.
void FrameAssembler::Feed(const QByteArray& chunk, const Check& check, const Deliver& deliver)
{
    QByteArray input = chunk;
    qsizetype i = 0;
    while (i < input.size()) {
        const char c = input[i++];
        buffer.append(c);
        bool discard = false;
        if (check(static_cast<unsigned char>(c), buffer, discard)) {
            deliver(buffer);
            buffer.clear();
        } else if (discard) {
            // Drop only the byte that cannot start a frame and replay the rest as if it
            // had just arrived. A one-byte buffer (plain noise) has nothing to replay.
            if (buffer.size() > 1) {
                // If 61 62 fb is discarded, 62 fb is put before the unread input; a check that
                // accepts only fb as a start then drops 62 and keeps fb. Each discard loses one
                // byte, so the replay ends.
                input = buffer.mid(1) + input.mid(i);
                i = 0;
            }
            buffer.clear();
        }
    }
}

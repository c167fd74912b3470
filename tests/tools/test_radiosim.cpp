// The simulated radio on its own: its CRCs, its answers to each command, its Modbus
// slave, its framing, and (over a real pseudo-terminal, read with plain system calls) its
// fault switches, unplugging and log.
#include "tools/radiosim/crc16.h"
#include "tools/radiosim/radiosim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using namespace radiosim;

namespace {

Bytes H(const char* hex)
{
    return FromHex(hex).value();
}

std::string Show(const std::optional<Bytes>& b)
{
    return b ? ToHex(*b) : "(none)";
}

RadioProfile Remote(const char* mac)
{
    RadioProfile p;
    p.mac = ParseMac(mac).value();
    return p;
}

} // namespace

TEST(RadioSimCrc, CheckValues)
{
    struct Case {
        const char* bytes;
        std::uint16_t kermit;
    } kermit[] = {{"313233343536373839", 0x2189}, {"616263", 0x58e9}, {"61626300", 0x7a97},
                  {"", 0x0000},                   {"f09805409c", 0xb58f}, {"f09805409c00", 0x7c4a}};
    for (const Case& c : kermit)
        EXPECT_EQ(Crc16Kermit(H(c.bytes)), c.kermit) << c.bytes;
    struct ModbusCase {
        const char* frame;
        const char* withCrc;
    } modbus[] = {{"01030000000a", "01030000000ac5cd"},
                  {"010302002a", "010302002a399b"},
                  {"018302", "018302c0f1"},
                  {"020f0013000a", "020f0013000a243a"}};
    for (const ModbusCase& c : modbus)
        EXPECT_EQ(ToHex(ModbusSlave::WithCrc(H(c.frame))), ToHex(H(c.withCrc)));
    EXPECT_EQ(Crc16Modbus(H("313233343536373839")), 0x4b37);
}

TEST(RadioSimModel, AnswersEachCommandInTurn)
{
    // One radio network, requests in order: each step sees the state the earlier left.
    RadioNetwork net;
    net.AddRemote(Remote("10.20.30.40"));
    const struct {
        const char* request;   // blanks anywhere, for reading
        const char* reply;     // nullptr: no reply
    } table[] = {
        // dynamic parameters, EOB register and GPIO fields of the factory image
        {"03010206", "13010206 01 01 05 01 00 0a"},
        {"03021b04", "13021b040a080000"},
        {"03021101", "1302110100"},
        // out of range: no location 3, no byte past the end; the last byte is fine
        {"03030001", nullptr},
        {"0300ff02", nullptr},
        {"0300fe02", "1300fe020000"},
        // a write goes to TMP only, whatever location it names
        {"040020 03aabbcc", "14"},
        {"03002003", "13002003aabbcc"},
        {"03012003", "13012003000000"},
        {"040120 01dd", "14"},
        {"03002001", "13002001dd"},
        // the dynamic parameters are written into RAM
        {"0a 02 03 05 01 01 0a", "1a"},
        {"03010206", "13010206 02 03 05 01 01 0a"},
        {"0a0203", nullptr},
        // remote radio 10.20.30.40 is 28 1e 14; 10.1.2.3 is not in the network
        {"0c0003281e14021004", "2d00e11302100400000000"},
        {"0c0004281e14002003010203", "2d00e114"},
        {"0c0003281e14002003", "2d00e113002003010203"},
        {"03002003", "13002003 dd bb cc"},
        {"0c0003030201021004", nullptr},
        // VM execute, with the MAC (0.0.0.1) on request; data transmissions; unknown
        {"0e0102", "1e"},
        {"8e", "1e00000001"},
        {"05024142", nullptr},
        {"99", nullptr},
        {"", nullptr},
    };
    for (const auto& step : table) {
        std::string reply = step.reply ? step.reply : "";
        reply.erase(std::remove(reply.begin(), reply.end(), ' '), reply.end());
        std::string request = step.request;
        request.erase(std::remove(request.begin(), request.end(), ' '), request.end());
        const std::optional<Bytes> got = net.Handle(H(request.c_str()));
        EXPECT_EQ(Show(got), step.reply ? ToHex(H(reply.c_str())) : "(none)") << "request " << request;
    }
    EXPECT_EQ(net.Local().Transmissions(), std::vector<Bytes>{H("024142")});
}

TEST(RadioSimModel, TransfersResetAndEobReporting)
{
    SimRadio radio;
    EXPECT_FALSE(radio.EobReporting());
    // The console's EOB switch: write 1 to 0x11, TMP -> EEPROM, reset.
    EXPECT_EQ(Show(radio.Handle(H("0400110101"))), "14");
    EXPECT_EQ(Show(radio.Handle(H("0b02"))), "1b");
    EXPECT_FALSE(radio.EobReporting());   // takes effect only at the reset
    EXPECT_EQ(radio.Handle(H("0200")), std::nullopt);
    EXPECT_TRUE(radio.EobReporting());
    EXPECT_EQ(radio.Resets(), 1);
    EXPECT_EQ(At(radio.Memory(kRam), kEobOffset), 1);

    // RAM -> TMP and TMP -> RAM
    radio.Poke(kRam, 0x40, H("1122"));
    EXPECT_EQ(Show(radio.Handle(H("0b00"))), "1b");
    EXPECT_EQ(radio.Memory(kTmp).substr(0x40, 2), H("1122"));
    radio.Poke(kTmp, 0x40, H("3344"));
    EXPECT_EQ(Show(radio.Handle(H("0b01"))), "1b");
    EXPECT_EQ(radio.Memory(kRam).substr(0x40, 2), H("3344"));
    EXPECT_EQ(radio.Memory(kEeprom).substr(0x40, 2), H("0000"));
    EXPECT_EQ(radio.Handle(H("0b04")), std::nullopt);

    // A reset brings EEPROM back into RAM and TMP.
    radio.Handle(H("0200"));
    EXPECT_EQ(radio.Memory(kRam).substr(0x40, 2), H("0000"));
    EXPECT_EQ(radio.Memory(kTmp), radio.Memory(kEeprom));
}

TEST(RadioSimModel, FactoryResetNeedsTheGuard)
{
    RadioProfile profile;
    profile.guard = H("a1b2c3d4");
    SimRadio radio(profile);
    // Every memory away from the factory image.
    radio.Handle(H("0a0404 1f01 0150"));
    radio.Handle(H("0b00"));
    radio.Handle(H("0b02"));
    ASSERT_NE(radio.Memory(kEeprom), SimRadio().Memory(kEeprom));
    EXPECT_EQ(radio.Handle(H("0b03")), std::nullopt);   // no guard
    radio.Handle(H("04008104a1b2c3d5"));
    EXPECT_EQ(radio.Handle(H("0b03")), std::nullopt);   // wrong guard
    EXPECT_EQ(radio.FactoryResets(), 0);
    EXPECT_EQ(Show(radio.Handle(H("04008104a1b2c3d4"))), "14");
    EXPECT_EQ(Show(radio.Handle(H("0b03"))), "1b");
    EXPECT_EQ(radio.FactoryResets(), 1);
    for (int location : {kTmp, kRam, kEeprom}) {
        EXPECT_EQ(radio.Memory(location), SimRadio().Memory(location)) << location;
    }
    EXPECT_EQ(radio.Memory(kTmp).substr(kGuardOffset, 4), H("00000000"));   // the guard is gone
}

TEST(RadioSimModel, VmUploadLocalAndRemote)
{
    RadioNetwork net;
    net.AddRemote(Remote("10.1.2.3"));
    // Local: start, two packets, stop with entry 0x0123: 20 bytes with their KERMIT CRC.
    const Bytes image = H("0102030405060708090a0b0c0d0e0f1011121314");
    EXPECT_EQ(Show(net.Handle(H("0d00"))), "1d 00");
    EXPECT_EQ(Show(net.Handle(H("0d01") + image.substr(0, 8))), "1d 01");
    EXPECT_EQ(Show(net.Handle(H("0d01") + image.substr(8))), "1d 01");
    const std::uint16_t crc = Crc16Kermit(image);
    const Bytes stop = Bytes("\x1d\x02\x14\x00", 4) + static_cast<char>(crc & 0xff) + static_cast<char>(crc >> 8) +
                       Bytes("\x23\x01", 2);
    EXPECT_EQ(Show(net.Handle(H("0d022301"))), ToHex(stop));
    EXPECT_EQ(net.Local().Vm().image, image);
    EXPECT_EQ(net.Local().Vm().entry, 0x0123);

    // A new start erases; the remote radio keeps its own store.
    EXPECT_EQ(Show(net.Handle(H("0c000d03020100"))), "2d 00 e1 1d 00");
    EXPECT_EQ(Show(net.Handle(H("0c000d03020101616263"))), "2d 00 e1 1d 01");
    EXPECT_EQ(Show(net.Handle(H("0c000d030201020000"))), "2d 00 e1 1d 02 03 00 e9 58 00 00");
    EXPECT_EQ(net.Local().Vm().image, image);
    EXPECT_EQ(Show(net.Handle(H("0d00"))), "1d 00");
    EXPECT_EQ(Show(net.Handle(H("0d020000"))), "1d 02 00 00 00 00 00 00");
    EXPECT_EQ(net.Local().Vm().starts, 2);
}

TEST(RadioSimModel, CorruptedVmByteChangesTheStoredImageAndItsCrc)
{
    RadioNetwork net;
    net.Local().CorruptVmByte(9);
    net.Handle(H("0d00"));
    net.Handle(H("0d01") + H("0102030405060708"));
    net.Handle(H("0d01") + H("090a0b"));
    const Bytes stored = H("0102030405060708" "09f50b");
    EXPECT_EQ(ToHex(net.Local().Vm().image), ToHex(stored));
    const std::uint16_t crc = Crc16Kermit(stored);
    EXPECT_EQ(Show(net.Handle(H("0d020000"))),
              ToHex(Bytes("\x1d\x02\x0b\x00", 4) + static_cast<char>(crc & 0xff) + static_cast<char>(crc >> 8) +
                    Bytes(2, '\0')));
    // Off again: stored as sent.
    net.Local().CorruptVmByte(std::nullopt);
    net.Handle(H("0d00"));
    net.Handle(H("0d01") + H("0102030405060708090a0b"));
    EXPECT_EQ(ToHex(net.Local().Vm().image), "01 02 03 04 05 06 07 08 09 0a 0b");
}

TEST(RadioSimModbus, NormalAndExceptionReplies)
{
    ModbusSlave slave;
    const struct {
        const char* request;   // without CRC
        const char* reply;     // without CRC; nullptr: silence
    } table[] = {
        {"01030000000a", "010314 0000 0001 0002 0003 0004 0005 0006 0007 0008 0009"},
        {"01040010 0002", "010404ffefffee"},
        {"01010000000a", "010102aa02"},   // coils 1, 3, 5, 7, 9
        {"01020000 0003", "01020105"},     // inputs 0 and 2
        {"0106 0005 1234", "0106 0005 1234"},
        {"01030005 0001", "010302 1234"},
        {"0105 0002 ff00", "0105 0002 ff00"},
        {"01010000 0003", "01010106"},   // coil 2 now on, coil 0 still off
        {"0110 0010 0002 04 aaaa bbbb", "0110 0010 0002"},
        {"01030010 0002", "010304aaaabbbb"},
        {"010f 0000 000a 02 0000", "010f 0000 000a"},
        {"01010000 000a", "0101020000"},
        // exceptions
        {"01070000000a", "018701"},
        {"010300000000", "018303"},
        {"0103 0000 007e", "018303"},
        {"0103 fff0 0020", "018302"},
        {"0105 0000 000a", "018503"},   // a coil value that is neither on nor off
        {"010f 0013 000a", "018f03"},   // no byte count, no data
        // silence: another slave, broadcast
        {"02030000000a", nullptr},
        {"00060001 0001", nullptr},
    };
    for (const auto& c : table) {
        std::string req = c.request, rep = c.reply ? c.reply : "";
        req.erase(std::remove(req.begin(), req.end(), ' '), req.end());
        rep.erase(std::remove(rep.begin(), rep.end(), ' '), rep.end());
        const std::optional<Bytes> got = slave.Handle(ModbusSlave::WithCrc(H(req.c_str())));
        EXPECT_EQ(Show(got), c.reply ? ToHex(ModbusSlave::WithCrc(H(rep.c_str()))) : "(none)") << req;
    }
    Bytes bad = ModbusSlave::WithCrc(H("01030000000a"));
    bad.back() = static_cast<char>(bad.back() ^ 1);
    EXPECT_EQ(slave.Handle(bad), std::nullopt);
}

TEST(RadioSimModbus, ChosenByteCountAndBareWrites)
{
    ModbusSlave slave;
    slave.byteCount = 3;
    EXPECT_EQ(Show(slave.Handle(ModbusSlave::WithCrc(H("01030000000a")))), ToHex(ModbusSlave::WithCrc(H("010303000102"))));
    EXPECT_EQ(Show(slave.Handle(ModbusSlave::WithCrc(H("010100000001")))), ToHex(ModbusSlave::WithCrc(H("010103000102"))));
    slave.byteCount = 250;
    EXPECT_EQ(slave.Handle(ModbusSlave::WithCrc(H("010400000001")))->size(), 255u);
    slave.byteCount = -1;

    // The desktop tester's write requests: eight bytes, no count or data.
    EXPECT_EQ(Show(slave.Handle(ModbusSlave::WithCrc(H("010f0013000a")))), ToHex(ModbusSlave::WithCrc(H("018f03"))));
    slave.bareWrites = true;
    for (const char* write : {"010f0013000a", "011000100002", "01050003000a", "010600050a0b"})
        EXPECT_EQ(Show(slave.Handle(ModbusSlave::WithCrc(H(write)))), ToHex(ModbusSlave::WithCrc(H(write)))) << write;
    EXPECT_TRUE(slave.Coil(3));
    EXPECT_EQ(slave.HoldingRegister(5), 0x0a0b);
}

TEST(RadioSimFraming, CutsEachModeAndSkipsNoise)
{
    FrameCutter cut;
    std::vector<std::string> pieces;
    const auto drain = [&](std::int64_t now) {
        while (auto p = cut.Next(now))
            pieces.push_back((p->noise ? "noise " : "") + ToHex(p->bytes));
    };
    cut.Feed(H("0013fb0200"), 0);
    drain(0);
    cut.Feed(H("4142fb0000fb01"), 1);
    drain(1);
    EXPECT_EQ(pieces, (std::vector<std::string>{"noise 00 13", "fb 02 00 41 42", "fb 00 00"}));
    drain(1000);   // not yet stale
    EXPECT_EQ(pieces.size(), 3u);
    drain(1001);   // the half frame goes as noise
    EXPECT_EQ(pieces.back(), "noise fb 01");

    pieces.clear();
    cut.mode = LinkMode::Transparent;
    cut.Feed(Bytes("ab\rc\r\nDNTCFG\r\n\r\n"), 2000);
    drain(2000);
    EXPECT_EQ(pieces, (std::vector<std::string>{"61 62 0d 63 0d 0a", "44 4e 54 43 46 47 0d 0a", "0d 0a"}));

    pieces.clear();
    cut.mode = LinkMode::Modbus;
    cut.Feed(ModbusSlave::WithCrc(H("01030000000a")) + H("01"), 3000);
    drain(3000);
    EXPECT_EQ(pieces, (std::vector<std::string>{"01 03 00 00 00 0a c5 cd"}));
    drain(3000 + FrameCutter::kModbusGapMs);   // a silence ends the rest
    EXPECT_EQ(pieces.back(), "01");
}

// A client of the simulated port that uses nothing but system calls.
class RawPort {
public:
    explicit RawPort(const std::string& path)
    {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            termios tio{};
            tcgetattr(fd, &tio);
            cfmakeraw(&tio);
            tcsetattr(fd, TCSANOW, &tio);
        }
    }
    ~RawPort()
    {
        if (fd >= 0)
            ::close(fd);
    }
    bool IsOpen() const { return fd >= 0; }
    void Send(const Bytes& b) { ASSERT_EQ(::write(fd, b.data(), b.size()), static_cast<ssize_t>(b.size())); }
    // Reads until n bytes came or ms passed; *ended tells whether the port hung up.
    Bytes Receive(std::size_t n, int ms, bool* ended = nullptr)
    {
        Bytes out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (out.size() < n && std::chrono::steady_clock::now() < end) {
            pollfd p{fd, POLLIN, 0};
            poll(&p, 1, 10);
            char buf[512];
            const ssize_t r = ::read(fd, buf, std::min(sizeof buf, n - out.size()));
            if (r > 0) {
                out.append(buf, static_cast<std::size_t>(r));
            } else if (r == 0 || errno != EAGAIN) {
                if (ended)
                    *ended = true;
                break;
            }
        }
        return out;
    }

private:
    int fd = -1;
};

class RadioSimPort : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = std::filesystem::temp_directory_path() / ("radiosim-test-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    std::unique_ptr<RadioSim> StartSim(RadioSim::Options options = {})
    {
        options.linkPath = (folder / "radio").string();
        auto sim = std::make_unique<RadioSim>(options);
        std::string error;
        EXPECT_TRUE(sim->Start(&error)) << error;
        return sim;
    }

    std::filesystem::path folder;
};

TEST_F(RadioSimPort, AnswersAndLogsEveryFrame)
{
    auto sim = StartSim();
    RawPort port(sim->LinkPath());
    ASSERT_TRUE(port.IsOpen());
    port.Send(H("aa fb0800") + "DNTCFG\r\n");
    EXPECT_EQ(ToHex(port.Receive(4, 1000)), "fb 01 00 10");
    // Binary payload bytes pass untouched both ways.
    port.Send(H("fb0b00 04 00 40 07 00 0d 0a 11 13 7f ff"));
    EXPECT_EQ(ToHex(port.Receive(4, 1000)), "fb 01 00 14");
    port.Send(H("fb0400 03 00 40 07"));
    EXPECT_EQ(ToHex(port.Receive(14, 1000)), "fb 0b 00 13 00 40 07 00 0d 0a 11 13 7f ff");

    const std::vector<LogEntry> log = sim->Log();
    ASSERT_EQ(log.size(), 7u);
    EXPECT_EQ(log[0].note, "noise");
    EXPECT_EQ(log[1].ToString().substr(11), "RX fb 08 00 44 4e 54 43 46 47 0d 0a");
    EXPECT_EQ(log[2].ToString().substr(11), "TX fb 01 00 10");
    for (std::size_t i = 1; i < log.size(); ++i)
        EXPECT_LE(log[i - 1].ms, log[i].ms);
}

// A long run keeps no log: every entry still reaches onLog, in order, and none is kept.
TEST_F(RadioSimPort, WithoutAKeptLogEveryEntryStillReachesOnLog)
{
    RadioSim::Options options;
    options.keepLog = false;
    std::mutex lock;
    std::vector<std::string> seen;
    options.onLog = [&](const LogEntry& e) {
        std::lock_guard guard(lock);
        seen.push_back(e.ToString().substr(11));
    };
    auto sim = StartSim(options);
    RawPort port(sim->LinkPath());
    ASSERT_TRUE(port.IsOpen());
    port.Send(H("fb0800") + "DNTCFG\r\n");
    EXPECT_EQ(ToHex(port.Receive(4, 1000)), "fb 01 00 10");
    sim->Stop();
    EXPECT_EQ(seen, (std::vector<std::string>{"RX fb 08 00 44 4e 54 43 46 47 0d 0a", "TX fb 01 00 10"}));
    EXPECT_TRUE(sim->Log().empty());
}

TEST_F(RadioSimPort, LinkModesSwitchOnTheWire)
{
    RadioSim::Options options;
    options.modbusAddress = 7;
    auto sim = StartSim(options);
    RawPort port(sim->LinkPath());
    // API -> TRANSPARENT: no answer; text lines are only logged.
    port.Send(H("fb010001"));
    port.Send(Bytes("hello\r\n"));
    ASSERT_TRUE(sim->WaitFor([](const auto& log) { return log.size() >= 2; }, 1000));
    EXPECT_EQ(sim->Mode(), LinkMode::Transparent);
    // Text DNTCFG (as the line framing sends it) is answered by a line; the empty line that
    // follows is noise in the API mode.
    port.Send(Bytes("DNTCFG\r\n\r\n"));
    EXPECT_EQ(ToHex(port.Receive(3, 1000)), "10 0d 0a");
    EXPECT_EQ(sim->Mode(), LinkMode::Api);
    // And back by the API frame, which is answered by a frame.
    port.Send(H("fb010001"));
    port.Send(H("fb0800") + "DNTCFG\r\n");
    EXPECT_EQ(ToHex(port.Receive(4, 1000)), "fb 01 00 10");

    sim->SetMode(LinkMode::Modbus);
    port.Send(ModbusSlave::WithCrc(H("0703 0000 0001")));
    EXPECT_EQ(ToHex(port.Receive(7, 1000)), ToHex(ModbusSlave::WithCrc(H("070302 0000"))));
}

TEST_F(RadioSimPort, FaultSwitches)
{
    RadioSim::Options options;
    options.remotes = {Remote("10.1.2.3")};
    auto sim = StartSim(options);
    RawPort port(sim->LinkPath());
    const Bytes read = H("fb0400 03 01 02 01");
    const Bytes reply = H("fb0500 13 01 02 01 01");

    // One reply lost, then normal again; a fault for another command stays unused.
    sim->AddFault({.command = 0x0b, .noReply = true});
    sim->AddFault({.command = 0x03, .noReply = true});
    port.Send(read);
    EXPECT_EQ(port.Receive(1, 150), "");
    port.Send(read);
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), ToHex(reply));

    // Delayed.
    sim->AddFault({.delayMs = 150});
    const auto sent = std::chrono::steady_clock::now();
    port.Send(read);
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), ToHex(reply));
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(140));

    // Wrong code, also behind the relay prefix; noise first; split in two writes.
    sim->AddFault({.wrongCode = true, .noise = H("00fe")});
    port.Send(read);
    EXPECT_EQ(ToHex(port.Receive(10, 1000)), "00 fe fb 05 00 53 01 02 01 01");
    sim->AddFault({.command = 0x03, .wrongCode = true});
    port.Send(H("fb0900 0c 00 03 03 02 01 01 02 01"));
    EXPECT_EQ(ToHex(port.Receive(11, 1000)), "fb 08 00 2d 00 e1 53 01 02 01 01");
    sim->ClearLog();
    sim->AddFault({.splitPauseMs = 80});
    port.Send(read);
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), ToHex(reply));
    const std::vector<Bytes> tx = sim->Frames(LogEntry::Tx);
    ASSERT_EQ(tx.size(), 2u);
    EXPECT_EQ(tx[0] + tx[1], reply);
    const std::vector<LogEntry> log = sim->Log();
    EXPECT_GE(log.back().ms - log[log.size() - 2].ms, 70.0);

    // A wrong CRC in a VM stop reply.
    sim->AddFault({.command = 0x0d, .wrongCrc = true});
    port.Send(H("fb0400 0d 02 00 00"));
    EXPECT_EQ(ToHex(port.Receive(11, 1000)), "fb 08 00 1d 02 00 00 01 00 00 00");
}

// The switches a VM upload's failures need: the n-th reply hit, a request lost, the relay
// prefix wrong, a reply cut short, a reply sent twice.
TEST_F(RadioSimPort, UploadFaultSwitches)
{
    RadioSim::Options options;
    options.remotes = {Remote("10.1.2.3")};
    auto sim = StartSim(options);
    RawPort port(sim->LinkPath());
    const Bytes start = H("fb0700 0c 00 0d 03 02 01 00");
    const Bytes packet = H("fb0900 0c 00 0d 03 02 01 01 aa bb");
    const Bytes ack = H("fb0500 2d 00 e1 1d 01");

    // The second data packet is lost: not stored, not answered; the third passes.
    sim->AddFault({.command = 0x0d, .after = 2, .lose = true});
    port.Send(start);
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), "fb 05 00 2d 00 e1 1d 00");
    port.Send(packet);
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), ToHex(ack));
    port.Send(packet);
    EXPECT_EQ(port.Receive(1, 150), "");
    port.Send(packet);
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), ToHex(ack));
    EXPECT_EQ(ToHex(sim->WithNetwork([](RadioNetwork& n) { return n.Remote(*ParseMac("10.1.2.3"))->Vm().image; })),
              "aa bb aa bb");

    // The next reply has a wrong relay prefix; then one cut short; then one sent twice.
    sim->AddFault({.wrongRelay = true});
    port.Send(packet);
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), "fb 05 00 2d 00 e0 1d 01");
    sim->AddFault({.command = 0x0d, .truncate = 7});
    port.Send(H("fb0900 0c 00 0d 03 02 01 02 00 00"));
    EXPECT_EQ(ToHex(port.Receive(10, 1000)), "fb 07 00 2d 00 e1 1d 02 06 00");
    sim->AddFault({.repeatMs = 60});
    port.Send(packet);
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), ToHex(ack));
    EXPECT_EQ(port.Receive(1, 20), "");
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), ToHex(ack));
    EXPECT_EQ(port.Receive(1, 150), "");
}

TEST_F(RadioSimPort, ModbusFaultsAndByteGaps)
{
    RadioSim::Options options;
    options.mode = LinkMode::Modbus;
    auto sim = StartSim(options);
    RawPort port(sim->LinkPath());
    const Bytes request = ModbusSlave::WithCrc(H("01030000 0001"));
    const Bytes reply = ModbusSlave::WithCrc(H("010302 0000"));

    sim->AddFault({.wrongCrc = true});
    port.Send(request);
    Bytes got = port.Receive(7, 1000);
    ASSERT_EQ(got.size(), 7u);
    EXPECT_EQ(got.substr(0, 5), reply.substr(0, 5));
    EXPECT_NE(got.substr(5), reply.substr(5));

    sim->AddFault({.wrongCode = true});
    port.Send(request);
    EXPECT_EQ(ToHex(port.Receive(7, 1000)), ToHex(ModbusSlave::WithCrc(H("014302 0000"))));

    sim->ClearLog();
    sim->AddFault({.byteGapMs = 30});
    port.Send(request);
    EXPECT_EQ(ToHex(port.Receive(7, 1000)), ToHex(reply));
    const std::vector<LogEntry> log = sim->Log();
    ASSERT_EQ(log.size(), 8u);   // the request, then seven single bytes
    EXPECT_GE(log[7].ms - log[1].ms, 6 * 30 - 5.0);
}

TEST_F(RadioSimPort, EobPacketsWhileReportingIsOn)
{
    RadioSim::Options options;
    options.eobPeriodMs = 40;
    auto sim = StartSim(options);
    RawPort port(sim->LinkPath());
    EXPECT_EQ(port.Receive(1, 150), "");
    // The console's switch: write 0x11 = 1, to EEPROM, reset.
    port.Send(H("fb0500 04 00 11 01 01") + H("fb0200 0b 02") + H("fb0200 02 00"));
    EXPECT_EQ(ToHex(port.Receive(8, 1000)), "fb 01 00 14 fb 01 00 1b");
    EXPECT_EQ(ToHex(port.Receive(12, 1000)), "fb 03 00 26 ff 00 fb 03 00 26 ff 00");
    sim->ForceEob(false);
    port.Receive(100, 100);
    EXPECT_EQ(port.Receive(1, 150), "");
}

TEST_F(RadioSimPort, UnplugAndPlugAgain)
{
    auto sim = StartSim();
    {
        RawPort port(sim->LinkPath());
        ASSERT_TRUE(port.IsOpen());
        sim->Unplug();
        EXPECT_FALSE(std::filesystem::exists(sim->LinkPath()));
        bool ended = false;
        port.Receive(1, 500, &ended);
        EXPECT_TRUE(ended);
    }
    ASSERT_TRUE(sim->Plug());
    RawPort again(sim->LinkPath());
    ASSERT_TRUE(again.IsOpen());
    again.Send(H("fb0800") + "DNTCFG\r\n");
    EXPECT_EQ(ToHex(again.Receive(4, 1000)), "fb 01 00 10");
    sim->Stop();
    EXPECT_FALSE(std::filesystem::exists(sim->LinkPath()));
}

TEST_F(RadioSimPort, APeerThatStopsReading)
{
    auto sim = StartSim();
    RawPort port(sim->LinkPath());
    sim->SetReading(false);
    // Noise fills the pseudo-terminal until it refuses more...
    const Bytes block(1024, '\x55');
    std::size_t written = 0;
    for (int fd = ::open(sim->LinkPath().c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY); written < (1u << 22);) {
        const ssize_t n = ::write(fd, block.data(), block.size());
        if (n <= 0) {
            ::close(fd);
            break;
        }
        written += static_cast<std::size_t>(n);
    }
    EXPECT_LT(written, 1u << 22);
    EXPECT_TRUE(sim->Log().empty());
    // ...and all of it arrives once the radio reads again.
    sim->SetReading(true);
    EXPECT_TRUE(sim->WaitFor(
        [&](const std::vector<LogEntry>& log) {
            std::size_t got = 0;
            for (const LogEntry& e : log)
                got += e.bytes.size();
            return got == written;
        },
        2000));
}

// Simulators started without a link of their own, as scripts/run starts them, side by
// side in one simulated-port folder: each claims its own name there.
class RadioSimLinkNames : public RadioSimPort {
protected:
    void SetUp() override
    {
        RadioSimPort::SetUp();
        if (const char* dir = std::getenv("KORVANET_RADIOSIM_DIR"))
            savedDir = dir;
        ::setenv("KORVANET_RADIOSIM_DIR", folder.c_str(), 1);
    }
    void TearDown() override
    {
        if (savedDir)
            ::setenv("KORVANET_RADIOSIM_DIR", savedDir->c_str(), 1);
        else
            ::unsetenv("KORVANET_RADIOSIM_DIR");
        RadioSimPort::TearDown();
    }

    static std::unique_ptr<RadioSim> StartClaiming()
    {
        auto sim = std::make_unique<RadioSim>(RadioSim::Options{});
        std::string error;
        EXPECT_TRUE(sim->Start(&error)) << error;
        return sim;
    }
    static std::string Name(const RadioSim& sim) { return std::filesystem::path(sim.LinkPath()).filename(); }
    // Where the link in the folder leads; empty when there is none.
    std::string Target(const std::string& name) const
    {
        std::error_code ec;
        return std::filesystem::read_symlink(folder / name, ec).string();
    }
    // A request through the link reaches this simulator, and only it, and is answered.
    static void AnswersAlone(const std::string& link, RadioSim& sim, const std::vector<RadioSim*>& others)
    {
        sim.ClearLog();
        for (RadioSim* other : others)
            other->ClearLog();
        RawPort port(link);
        ASSERT_TRUE(port.IsOpen()) << link;
        port.Send(H("fb0800") + "DNTCFG\r\n");
        EXPECT_EQ(ToHex(port.Receive(4, 1000)), "fb 01 00 10") << link;
        EXPECT_EQ(sim.Frames(LogEntry::Rx).size(), 1u) << link;
        for (RadioSim* other : others)
            EXPECT_TRUE(other->Log().empty()) << link;
    }

    std::optional<std::string> savedDir;
};

// What stands at radio0 when a simulator starts, and the name the simulator gets.
struct LinkNameCase {
    const char* name;
    enum Occupant { Nothing, ClaimingSim, ExplicitSim, LinkToMissingPty, LinkToRegularFile, RegularFile } occupant;
    const char* expected;
};

void PrintTo(const LinkNameCase& c, std::ostream* out)
{
    *out << c.name;
}

class RadioSimLinkNameTable : public RadioSimLinkNames, public ::testing::WithParamInterface<LinkNameCase> {};

TEST_P(RadioSimLinkNameTable, ClaimsTheFirstFreeNameAndNeverALiveOne)
{
    const LinkNameCase c = GetParam();
    const std::filesystem::path radio0 = folder / "radio0";
    std::unique_ptr<RadioSim> first;
    switch (c.occupant) {
    case LinkNameCase::Nothing:
        break;
    case LinkNameCase::ClaimingSim:
        first = StartClaiming();
        break;
    case LinkNameCase::ExplicitSim: {
        RadioSim::Options options;
        options.linkPath = radio0.string();
        first = std::make_unique<RadioSim>(options);
        ASSERT_TRUE(first->Start());
        break;
    }
    case LinkNameCase::LinkToMissingPty:
        // As a simulator killed outright leaves it: its pseudo-terminal and lock are gone.
        std::filesystem::create_symlink("/dev/pts/987654", radio0);
        std::ofstream(folder / ".radio0.lock").put('\n');
        break;
    case LinkNameCase::LinkToRegularFile:
        std::ofstream(folder / "notes.txt") << "kept\n";
        std::filesystem::create_symlink(folder / "notes.txt", radio0);
        break;
    case LinkNameCase::RegularFile:
        std::ofstream(radio0) << "kept\n";
        break;
    }
    const std::string before = Target("radio0");

    auto sim = StartClaiming();
    EXPECT_EQ(Name(*sim), c.expected);
    EXPECT_EQ(Target(Name(*sim)), sim->DevicePath());
    if (first) {
        // The live one's link is untouched, and each link leads to its own simulator.
        EXPECT_EQ(Target("radio0"), before);
        AnswersAlone(radio0.string(), *first, {sim.get()});
        AnswersAlone(sim->LinkPath(), *sim, {first.get()});
    } else {
        AnswersAlone(sim->LinkPath(), *sim, {});
    }
    // Files are never the simulator's to replace, even where a stale link led to one.
    const std::filesystem::path file = c.occupant == LinkNameCase::RegularFile ? radio0 : folder / "notes.txt";
    if (c.occupant == LinkNameCase::LinkToRegularFile || c.occupant == LinkNameCase::RegularFile) {
        ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(file)));
        std::string text;
        std::getline(std::ifstream(file), text);
        EXPECT_EQ(text, "kept");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Occupants, RadioSimLinkNameTable,
    ::testing::Values(LinkNameCase{"Nothing", LinkNameCase::Nothing, "radio0"},
                      LinkNameCase{"AnotherClaimingSimulator", LinkNameCase::ClaimingSim, "radio1"},
                      LinkNameCase{"ASimulatorWithAnExplicitLink", LinkNameCase::ExplicitSim, "radio1"},
                      LinkNameCase{"StaleLinkToAMissingPty", LinkNameCase::LinkToMissingPty, "radio0"},
                      LinkNameCase{"StaleLinkToARegularFile", LinkNameCase::LinkToRegularFile, "radio0"},
                      LinkNameCase{"ARegularFile", LinkNameCase::RegularFile, "radio1"}),
    [](const ::testing::TestParamInfo<LinkNameCase>& row) { return std::string(row.param.name); });

// Started at the same moment, no two get the same name.
TEST_F(RadioSimLinkNames, SimulatorsStartedTogetherGetDistinctNames)
{
    constexpr int kCount = 8;
    std::vector<std::unique_ptr<RadioSim>> sims(kCount);
    std::vector<std::thread> starters;
    for (int i = 0; i < kCount; ++i)
        starters.emplace_back([&sims, i] { sims[i] = StartClaiming(); });
    for (std::thread& t : starters)
        t.join();
    std::vector<std::string> names;
    for (const auto& sim : sims)
        names.push_back(Name(*sim));
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"radio0", "radio1", "radio2", "radio3", "radio4", "radio5",
                                               "radio6", "radio7"}));
    for (const auto& sim : sims)
        EXPECT_EQ(Target(Name(*sim)), sim->DevicePath());
}

// The name is the simulator's for its life: unplugging keeps it, ending gives it back,
// and ending removes its own link only.
TEST_F(RadioSimLinkNames, TheNameLastsAsLongAsItsSimulator)
{
    auto a = StartClaiming();
    auto b = StartClaiming();
    ASSERT_EQ(Name(*a), "radio0");
    ASSERT_EQ(Name(*b), "radio1");

    a->Unplug();
    EXPECT_EQ(Target("radio0"), "");
    auto c = StartClaiming();
    EXPECT_EQ(Name(*c), "radio2");
    ASSERT_TRUE(a->Plug());
    EXPECT_EQ(Name(*a), "radio0");
    AnswersAlone(a->LinkPath(), *a, {b.get(), c.get()});

    // The first to end leaves the others reachable, and its name free.
    a->Stop();
    EXPECT_EQ(Target("radio0"), "");
    AnswersAlone(b->LinkPath(), *b, {c.get()});
    AnswersAlone(c->LinkPath(), *c, {b.get()});
    auto d = StartClaiming();
    EXPECT_EQ(Name(*d), "radio0");

    // A simulator told to publish at radio1 replaces b's link; b, ending, leaves it there.
    RadioSim::Options options;
    options.linkPath = (folder / "radio1").string();
    RadioSim explicitSim(options);
    ASSERT_TRUE(explicitSim.Start());
    b->Stop();
    EXPECT_EQ(Target("radio1"), explicitSim.DevicePath());
    AnswersAlone(explicitSim.LinkPath(), explicitSim, {c.get(), d.get()});
}

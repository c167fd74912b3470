#pragma once
// A simulated radio on a pseudo-terminal, running on a thread of its own: it cuts what
// the program sends by its link mode, lets the radio network (or the Modbus slave)
// answer, sends the answers with the faults a test asked for, sends EOB packets while
// their reporting is on, and logs every piece received and sent with its time.
//
// Every public call is safe from any thread.

#include "framecutter.h"
#include "linkclaim.h"
#include "modbusslave.h"
#include "pseudoterminal.h"
#include "radionetwork.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace radiosim {

// What to do to the replies to some requests. A reply takes the first fault whose command
// matches, and that fault is used up after `times` replies. Requests that get no reply
// do not use a fault up. A fault that loses requests is taken by requests instead, and
// only by them.
struct ReplyFault {
    // The request's command byte (the wrapped command of a remote request, 0x44 'D' for
    // DNTCFG, the function in the MODBUS mode); -1: any request.
    int command = -1;
    int times = 1;           // -1: every matching reply
    bool noReply = false;
    int delayMs = 0;         // the reply, and what follows it, goes out this much later
    bool wrongCode = false;  // reply code (in the MODBUS mode the function) + 1
    bool wrongCrc = false;   // the CRC of a VM stop reply or of a Modbus reply is off by one
    int splitPauseMs = 0;    // > 0: the reply goes out in two halves, this far apart
    int byteGapMs = 0;       // > 0: every byte goes out on its own, this far apart
    Bytes noise;             // sent just before the reply
    int after = 0;           // the first this many matching replies (or lost requests) pass untouched
    bool lose = false;       // the request is lost on the way: the radio neither sees nor answers it
    bool wrongRelay = false; // the relay prefix 2D 00 E1 of a remote radio's reply ends E0
    int truncate = -1;       // >= 0: the reply payload keeps only its first this many bytes
    int repeatMs = -1;       // >= 0: the reply goes out once more, this long after the first
};

struct LogEntry {
    enum Direction { Rx, Tx };
    double ms = 0;           // since the simulator started
    Direction direction = Rx;
    Bytes bytes;
    // "noise" for received bytes that were no frame, "dropped" for what could not be
    // sent; empty otherwise.
    std::string note;

    std::string ToString() const;   // "   12.345 RX fb 01 00 10"
};

class RadioSim {
public:
    struct Options {
        // Where the link to the port is published, replacing what stands there; empty:
        // the first free name radio0, radio1, ... in the default folder, held until Stop.
        std::string linkPath;
        RadioProfile local;
        std::vector<RadioProfile> remotes;
        LinkMode mode = LinkMode::Api;
        int modbusAddress = 1;
        int eobPeriodMs = 1000;
        // Called on the simulator's thread for every log entry; keep it short.
        std::function<void(const LogEntry&)> onLog;
        // False: entries go to onLog only, and Log, Frames and WaitFor see none; for long
        // runs whose memory must be the program's, not the simulator's.
        bool keepLog = true;
    };

    explicit RadioSim(Options options);
    ~RadioSim();
    RadioSim(const RadioSim&) = delete;
    RadioSim& operator=(const RadioSim&) = delete;

    // Opens the pseudo-terminal, publishes the link and starts the thread.
    bool Start(std::string* error = nullptr);
    void Stop();

    // Empty before the first Start when the name is claimed.
    std::string LinkPath() const;
    std::string DevicePath() const;

    // Closes the port's far end and removes the link, as pulling the adapter does; Plug
    // makes a new one behind the same link. The radios keep their state.
    void Unplug();
    bool Plug(std::string* error = nullptr);
    bool IsPlugged() const;
    // Stops (or resumes) reading what the program sends, as a peer that hangs does.
    void SetReading(bool reading);

    void AddFault(const ReplyFault& fault);
    void ClearFaults();

    LinkMode Mode() const;
    void SetMode(LinkMode mode);
    // Overrides the radio's EOB reporting: on, off, or (nothing) as its register says.
    void ForceEob(std::optional<bool> on);
    void SetEobPeriod(int ms);
    // Sends bytes as they stand, at once: unsolicited frames, noise, bursts.
    void Send(const Bytes& raw);

    std::vector<LogEntry> Log() const;
    void ClearLog();
    // Entries of one direction that are no noise, as their bytes.
    std::vector<Bytes> Frames(LogEntry::Direction direction) const;
    // Waits until the log satisfies the test, or ms pass.
    bool WaitFor(const std::function<bool(const std::vector<LogEntry>&)>& test, int ms) const;

    // Runs fn on the radios (or the Modbus slave) under the simulator's lock.
    template <class F>
    auto WithNetwork(F fn)
    {
        std::lock_guard guard(lock);
        return fn(network);
    }
    template <class F>
    auto WithModbus(F fn)
    {
        std::lock_guard guard(lock);
        return fn(modbus);
    }

private:
    struct Outgoing {
        std::int64_t dueMs;
        Bytes bytes;
    };

    void Run();
    void Wake();
    void ReadPort(std::int64_t now);
    void CutAndAnswer(std::int64_t now);
    void Answer(const Bytes& piece, std::int64_t now);
    void Reply(int command, Bytes reply, bool dnt, std::int64_t now);
    // The fault that a reply (or, for lose, a request) of this command takes, counted.
    std::optional<ReplyFault> TakeFault(int command, bool lose);
    void Queue(Bytes bytes, std::int64_t dueMs);
    void WritePort(std::int64_t now);
    void SendEob(std::int64_t now);
    std::int64_t NextWakeMs(std::int64_t now) const;
    void Record(LogEntry::Direction direction, const Bytes& bytes, const std::string& note = {});
    std::int64_t NowMs() const;

    Options options;
    mutable std::mutex lock;
    mutable std::condition_variable logged;
    // Options.linkPath was empty: the name is claimed, and linkPath set, at each Start.
    const bool claimsLink;
    LinkClaim claim;
    PseudoTerminal port;
    FrameCutter cutter;
    RadioNetwork network;
    ModbusSlave modbus;
    std::vector<ReplyFault> faults;
    std::deque<Outgoing> outgoing;
    std::size_t outgoingBytes = 0;
    std::vector<LogEntry> log;
    std::optional<bool> eobForced;
    std::int64_t nextEobMs = 0;
    bool reading = true;
    std::int64_t startNs = 0;

    std::thread thread;
    std::atomic<bool> quit{false};
    int wakeFd = -1;
};

} // namespace radiosim

/*
 * Runs simulated radios behind a pseudo-terminal on one thread. Each round of Run holds the lock
 * to queue a periodic report, cut and answer buffered input and write what is due, then polls
 * without it. Input goes from ReadPort through the cutter to Answer; Reply applies the faults, and
 * Queue holds the bytes until WritePort sends them. Calls from other threads share this state
 * under the same lock, and those that change what the loop waits for also call Wake.
 */
#include "radiosim.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace radiosim {

namespace {

// Replies the program does not take are not kept for ever.
constexpr std::size_t kMaxOutgoingBytes = 1 << 20;
constexpr std::size_t kMaxLogEntries = 200000;
constexpr std::int64_t kIdleWakeMs = 200;
const Bytes kRelayPrefix("\x2d\x00\xe1", 3);
const Bytes kDntcfg("DNTCFG");

std::int64_t SteadyNs()
{
    // The steady clock does not jump when the system time is set, so due times and log times stay
    // in order.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool EndsWith(const Bytes& s, const Bytes& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

} // namespace

std::string LogEntry::ToString() const
{
    char head[32];
    std::snprintf(head, sizeof head, "%10.3f %s ", ms, direction == Rx ? "RX" : "TX");
    std::string line = head + ToHex(bytes);
    if (!note.empty())
        line += " (" + note + ")";
    return line;
}

// claimsLink is settled once here, because Plug later fills in options.linkPath. The initialisers
// read the options member, so it has to be declared before them.
RadioSim::RadioSim(Options opts)
    : options(std::move(opts)), claimsLink(options.linkPath.empty()), network(options.local)
{
    for (const RadioProfile& remote : options.remotes)
        network.AddRemote(remote);
    modbus.address = options.modbusAddress;
    cutter.mode = options.mode;
    startNs = SteadyNs();
}

RadioSim::~RadioSim()
{
    Stop();
}

std::int64_t RadioSim::NowMs() const
{
    return (SteadyNs() - startNs) / 1000000;
}

bool RadioSim::Start(std::string* error)
{
    // A running thread counts as started, even while the port is unplugged; Plug is what brings
    // the port back.
    if (thread.joinable())
        return true;
    if (!Plug(error))
        return false;
    // The descriptor must exist before the thread that polls it. The Wake inside Plug came earlier
    // and did nothing if there was none yet.
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    quit = false;
    thread = std::thread([this] { Run(); });
    return true;
}

void RadioSim::Stop()
{
    // Joined before the lock is taken: the thread needs the lock to finish its round, so waiting
    // for it with the lock held would deadlock. The wake descriptor is closed after the join
    // because the thread polls it.
    if (thread.joinable()) {
        quit = true;
        Wake();
        thread.join();
    }
    if (wakeFd >= 0) {
        ::close(wakeFd);
        wakeFd = -1;
    }
    std::lock_guard guard(lock);
    // The port goes first, so its link is removed while the name is still claimed.
    port.Close();
    claim.Release();
}

void RadioSim::Wake()
{
    const std::uint64_t one = 1;
    // EAGAIN means that the counter is full, so the descriptor is readable already and the wake-up
    // is not lost.
    if (wakeFd >= 0 && ::write(wakeFd, &one, sizeof one) < 0 && errno != EAGAIN)
        std::perror("radiosim: wake");
}

std::string RadioSim::LinkPath() const
{
    std::lock_guard guard(lock);
    return options.linkPath;
}

std::string RadioSim::DevicePath() const
{
    std::lock_guard guard(lock);
    return port.DevicePath();
}

void RadioSim::Unplug()
{
    std::lock_guard guard(lock);
    // The thread may be polling this descriptor: woken, it looks only at the port as it
    // now is.
    port.Close();
    // Replies and half-read input belong to the old connection and must not turn up after the next
    // Plug.
    outgoing.clear();
    outgoingBytes = 0;
    cutter.Clear();
    Wake();
}

bool RadioSim::Plug(std::string* error)
{
    std::lock_guard guard(lock);
    if (port.IsOpen())
        return true;
    // The claimed name stays ours while unplugged, so Plug publishes at the same path.
    if (claimsLink && !claim.IsHeld()) {
        if (!claim.Claim(PseudoTerminal::DefaultFolder(), error))
            return false;
        options.linkPath = claim.Path();
    }
    if (!port.Open(options.linkPath, error))
        return false;
    Wake();
    return true;
}

bool RadioSim::IsPlugged() const
{
    std::lock_guard guard(lock);
    return port.IsOpen();
}

// While off, Run does not ask for input, so what the program writes stays in the terminal's buffer
// until reading resumes.
void RadioSim::SetReading(bool on)
{
    std::lock_guard guard(lock);
    reading = on;
    Wake();
}

void RadioSim::AddFault(const ReplyFault& fault)
{
    std::lock_guard guard(lock);
    faults.push_back(fault);
}

void RadioSim::ClearFaults()
{
    std::lock_guard guard(lock);
    faults.clear();
}

LinkMode RadioSim::Mode() const
{
    std::lock_guard guard(lock);
    return cutter.mode;
}

void RadioSim::SetMode(LinkMode mode)
{
    std::lock_guard guard(lock);
    cutter.mode = mode;
    Wake();
}

// An empty value hands the decision back to the local radio's own setting.
void RadioSim::ForceEob(std::optional<bool> on)
{
    std::lock_guard guard(lock);
    eobForced = on;
    Wake();
}

void RadioSim::SetEobPeriod(int ms)
{
    std::lock_guard guard(lock);
    // A period of 0 would keep the next report due at once and the loop spinning. Clearing
    // nextEobMs makes SendEob start a full new period.
    options.eobPeriodMs = std::max(ms, 1);
    nextEobMs = 0;
    Wake();
}

void RadioSim::Send(const Bytes& raw)
{
    std::lock_guard guard(lock);
    // Queued as given: no framing is added and no fault is applied.
    Queue(raw, NowMs());
    Wake();
}

std::vector<LogEntry> RadioSim::Log() const
{
    std::lock_guard guard(lock);
    return log;
}

void RadioSim::ClearLog()
{
    std::lock_guard guard(lock);
    log.clear();
}

std::vector<Bytes> RadioSim::Frames(LogEntry::Direction direction) const
{
    std::lock_guard guard(lock);
    std::vector<Bytes> out;
    // Entries with a note, such as noise or dropped output, are left out.
    for (const LogEntry& e : log)
        if (e.direction == direction && e.note.empty())
            out.push_back(e.bytes);
    return out;
}

// The test runs with the lock held, once at the start and again after wake-ups from Record; it
// should use the log passed to it and not call back into this object. With keepLog off nothing is
// added, so the wait can be met just by what the log already holds.
bool RadioSim::WaitFor(const std::function<bool(const std::vector<LogEntry>&)>& test, int ms) const
{
    std::unique_lock guard(lock);
    return logged.wait_for(guard, std::chrono::milliseconds(ms), [&] { return test(log); });
}

void RadioSim::Record(LogEntry::Direction direction, const Bytes& bytes, const std::string& note)
{
    LogEntry entry{static_cast<double>(SteadyNs() - startNs) / 1e6, direction, bytes, note};
    // Called with the lock held, and also when keepLog is off.
    if (options.onLog)
        options.onLog(entry);
    if (!options.keepLog)
        return;
    // Dropping the older half at once, 100000 entries, saves shifting the whole vector for each
    // new entry once the log is full.
    if (log.size() >= kMaxLogEntries)
        log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(kMaxLogEntries / 2));
    log.push_back(std::move(entry));
    logged.notify_all();
}

void RadioSim::Run()
{
    while (!quit.load()) {
        // poll ignores a negative descriptor, so the second slot stays idle while the port is
        // closed.
        pollfd fds[2] = {{wakeFd, POLLIN, 0}, {-1, 0, 0}};
        int timeout;
        {
            std::lock_guard guard(lock);
            const std::int64_t now = NowMs();
            // Reports and answers are queued before WritePort, so what is due now leaves in this
            // same round.
            SendEob(now);
            CutAndAnswer(now);
            WritePort(now);
            timeout = static_cast<int>(std::max<std::int64_t>(0, NextWakeMs(now) - now));
            if (port.IsOpen()) {
                fds[1].fd = port.Master();
                // Something due is still queued after WritePort just when the port took no more.
                // Asking for POLLOUT at other times would make poll return at once, as an idle
                // port is writable.
                const bool blocked = !outgoing.empty() && outgoing.front().dueMs <= now;
                fds[1].events = static_cast<short>((reading ? POLLIN : 0) | (blocked ? POLLOUT : 0));
            }
        }
        if (poll(fds, 2, timeout) < 0 && errno != EINTR)
            std::perror("radiosim: poll");
        if (fds[0].revents & POLLIN) {
            std::uint64_t count;
            // Reading resets the counter; left set, it would end every later poll immediately.
            if (::read(wakeFd, &count, sizeof count) < 0 && errno != EAGAIN)
                std::perror("radiosim: wake");
        }
        if (fds[1].revents & POLLIN) {
            std::lock_guard guard(lock);
            // The port may have been unplugged (and its descriptor reused) since the poll.
            if (port.IsOpen() && port.Master() == fds[1].fd && reading)
                ReadPort(NowMs());
        }
    }
}

void RadioSim::ReadPort(std::int64_t now)
{
    char buffer[4096];
    const ssize_t n = ::read(port.Master(), buffer, sizeof buffer);
    if (n <= 0)
        return;
    cutter.Feed(Bytes(buffer, static_cast<std::size_t>(n)), now);
    CutAndAnswer(now);
    WritePort(now);
}

void RadioSim::CutAndAnswer(std::int64_t now)
{
    // One read can bring several pieces, and Answer may change cutter.mode between them.
    while (std::optional<FrameCutter::Piece> piece = cutter.Next(now)) {
        Record(LogEntry::Rx, piece->bytes, piece->noise ? "noise" : "");
        if (!piece->noise)
            Answer(piece->bytes, now);
    }
}

void RadioSim::Answer(const Bytes& piece, std::int64_t now)
{
    switch (cutter.mode) {
    case LinkMode::Api: {
        const Bytes payload = piece.substr(3);
        // This and the switch to transparent mode are tested ahead of the lose faults, so such a
        // fault can neither swallow them nor be used up by them.
        if (payload.compare(0, kDntcfg.size(), kDntcfg) == 0) {
            Reply('D', Bytes(1, '\x10'), true, now);
        } else if (!payload.empty() && At(payload, 0) == 0x01) {
            cutter.mode = LinkMode::Transparent;
        } else if (TakeFault(RadioNetwork::CommandOf(payload), true)) {
            // Lost on the way: the radio never heard it.
        } else if (std::optional<Bytes> reply = network.Handle(payload)) {
            Reply(RadioNetwork::CommandOf(payload), *reply, true, now);
        }
        break;
    }
    case LinkMode::Transparent: {
        // The way back into API mode is the text DNTCFG at the end of a line. Sent as an
        // API frame, it is answered by one; sent as text, by the line "10".
        const Bytes line = piece.substr(0, piece.size() - 2);
        if (EndsWith(line, kDntcfg)) {
            cutter.mode = LinkMode::Api;
            const bool framed = !line.empty() && At(line, 0) == 0xfb;
            Reply('D', framed ? Bytes(1, '\x10') : Bytes("\x10\r\n"), framed, now);
        }
        break;
    }
    case LinkMode::Modbus:
        if (std::optional<Bytes> reply = modbus.Handle(piece))
            Reply(At(piece, 1), *reply, false, now);
        break;
    }
}

void RadioSim::Reply(int command, Bytes reply, bool dnt, std::int64_t now)
{
    // The faults that alter content work on the reply before WrapDnt, so the frame is built around
    // the altered bytes. Those about timing come after it and act on the finished frame.
    const ReplyFault fault = TakeFault(command, false).value_or(ReplyFault{});
    if (fault.noReply)
        return;
    const bool modbusReply = cutter.mode == LinkMode::Modbus && !dnt;
    const bool relayed = !modbusReply && reply.compare(0, kRelayPrefix.size(), kRelayPrefix) == 0;
    if (fault.wrongCode) {
        // The code sits after the slave address in a Modbus reply, after the three prefix bytes in
        // a relayed one, and first otherwise.
        const std::size_t at = modbusReply ? 1 : (relayed ? 3 : 0);
        // Flipping one bit gives a different code for any value: 03 becomes 43.
        if (at < reply.size())
            reply[at] = static_cast<char>(At(reply, at) ^ 0x40);
        // The CRC is made anew so that the code alone is wrong.
        if (modbusReply)
            reply = ModbusSlave::WithCrc(reply.substr(0, reply.size() - 2));
    }
    if (fault.wrongCrc) {
        if (modbusReply) {
            reply[reply.size() - 2] = static_cast<char>(At(reply, reply.size() - 2) ^ 1);
        } else {
            // The CRC of a VM stop reply: 1D 02, length, CRC, entry.
            const std::size_t inner = relayed ? 3 : 0;
            if (reply.size() >= inner + 8 && reply.compare(inner, 2, "\x1d\x02") == 0)
                reply[inner + 4] = static_cast<char>(At(reply, inner + 4) ^ 1);
        }
    }
    // Turns the prefix 2D 00 E1 into 2D 00 E0.
    if (fault.wrongRelay && relayed)
        reply[2] = static_cast<char>(At(reply, 2) ^ 1);
    // A negative value leaves the reply whole, and 0 leaves it empty.
    if (fault.truncate >= 0 && reply.size() > static_cast<std::size_t>(fault.truncate))
        reply.resize(static_cast<std::size_t>(fault.truncate));
    const Bytes bytes = dnt ? FrameCutter::WrapDnt(reply) : reply;
    const std::int64_t due = now + fault.delayMs;
    if (!fault.noise.empty())
        Queue(fault.noise, due);
    // A byte gap takes precedence over a split. With a gap of 5 ms the fourth byte is due 15 ms
    // after the first.
    if (fault.byteGapMs > 0) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            Queue(bytes.substr(i, 1), due + static_cast<std::int64_t>(i) * fault.byteGapMs);
    } else if (fault.splitPauseMs > 0 && bytes.size() > 1) {
        // Nine bytes go out as four, then five after the pause.
        Queue(bytes.substr(0, bytes.size() / 2), due);
        Queue(bytes.substr(bytes.size() / 2), due + fault.splitPauseMs);
    } else {
        Queue(bytes, due);
    }
    if (fault.repeatMs >= 0)
        Queue(bytes, due + fault.repeatMs);
}

std::optional<ReplyFault> RadioSim::TakeFault(int command, bool lose)
{
    const auto it = std::find_if(faults.begin(), faults.end(), [&](const ReplyFault& f) {
        // times counts the remaining uses: 0 never matches, and a negative value never runs out.
        return f.times != 0 && f.lose == lose && (f.command < 0 || f.command == command);
    });
    if (it == faults.end())
        return std::nullopt;
    // A fault that is still waiting uses up the match, and later faults in the list get no turn.
    // With after 1 and times 2, the first match passes, the second and third are hit, and then the
    // entry is erased.
    if (it->after > 0) {
        --it->after;
        return std::nullopt;
    }
    const ReplyFault fault = *it;
    if (it->times > 0 && --it->times == 0)
        faults.erase(it);
    return fault;
}

void RadioSim::Queue(Bytes bytes, std::int64_t dueMs)
{
    if (outgoingBytes + bytes.size() > kMaxOutgoingBytes || !port.IsOpen()) {
        Record(LogEntry::Tx, bytes, "dropped");
        return;
    }
    // In order: what is queued after a delayed reply waits for it.
    if (!outgoing.empty())
        dueMs = std::max(dueMs, outgoing.back().dueMs);
    outgoingBytes += bytes.size();
    outgoing.push_back({dueMs, std::move(bytes)});
}

void RadioSim::WritePort(std::int64_t now)
{
    while (!outgoing.empty() && outgoing.front().dueMs <= now && port.IsOpen()) {
        Outgoing& front = outgoing.front();
        const ssize_t n = ::write(port.Master(), front.bytes.data(), front.bytes.size());
        if (n < 0)
            return;   // full: the poll waits until there is room
        if (static_cast<std::size_t>(n) < front.bytes.size()) {
            // Just the part that went out is logged. The rest stays at the front with its due time
            // already past, which makes Run wait for room.
            Record(LogEntry::Tx, front.bytes.substr(0, static_cast<std::size_t>(n)));
            front.bytes.erase(0, static_cast<std::size_t>(n));
            outgoingBytes -= static_cast<std::size_t>(n);
            return;
        }
        Record(LogEntry::Tx, front.bytes);
        outgoingBytes -= front.bytes.size();
        outgoing.pop_front();
    }
}

void RadioSim::SendEob(std::int64_t now)
{
    const bool on = eobForced ? *eobForced : network.Local().EobReporting();
    if (!on || cutter.mode != LinkMode::Api || !port.IsOpen()) {
        // Zero means that no report is scheduled, so once the conditions hold again the first one
        // comes a full period later.
        nextEobMs = 0;
        return;
    }
    if (nextEobMs == 0)
        nextEobMs = now + options.eobPeriodMs;
    if (now < nextEobMs)
        return;
    Queue(FrameCutter::WrapDnt(Bytes("\x26\xff\x00", 3)), now);
    // Counted from now and not from the missed time, so a late round sends one report instead of a
    // burst.
    nextEobMs = now + options.eobPeriodMs;
}

// Takes the earliest of the idle limit, the front of the queue, the next report and the cutter's
// deadline. At 1000 with a reply due at 1050 and a report at 1030 it gives 1030, so Run polls for
// 30 ms. A deadline already past is returned as it is, and Run turns the negative wait into 0.
std::int64_t RadioSim::NextWakeMs(std::int64_t now) const
{
    std::int64_t next = now + kIdleWakeMs;
    if (!outgoing.empty())
        next = std::min(next, std::max(outgoing.front().dueMs, now));
    if (nextEobMs > 0)
        next = std::min(next, nextEobMs);
    if (cutter.Deadline() >= 0)
        next = std::min(next, cutter.Deadline());
    return next;
}

} // namespace radiosim

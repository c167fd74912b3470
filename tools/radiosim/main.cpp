// radiosim: a simulated radio network on a pseudo-terminal, for trying the program
// without radios. See README.md beside this file.
#include "radiosim.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <thread>

#include <signal.h>
#include <unistd.h>

using namespace radiosim;

namespace {

// Keep this in step with the option loop in main and with ParseFault and Command, which do the
// actual parsing.
const char kUsage[] =
    "usage: radiosim [options]\n"
    "  --link PATH        publish the port at PATH, replacing what stands there (default: the\n"
    "                     first free name radio0, radio1, ... in the simulated-port folder)\n"
    "  --mac MAC          MAC of the local radio (default 0.0.0.1)\n"
    "  --remote MAC       a remote radio behind the local one; may be repeated\n"
    "  --mode MODE        api (default), transparent or modbus\n"
    "  --slave N          Modbus slave address (default 1)\n"
    "  --eob-period MS    time between EOB packets (default 1000)\n"
    "  --guard HEX        factory-reset guard, four bytes (default 4b4f5256)\n"
    "  --log FILE         write the frame log to FILE instead of standard error\n"
    "commands on standard input, one a line:\n"
    "  unplug | plug | read on|off | mode api|transparent|modbus | eob on|off|auto\n"
    "  send HEX | fault [cmd=HH] [times=N] [after=N] [noreply] [lose] [delay=MS] [wrongcode]\n"
    "  [wrongcrc] [wrongrelay] [truncate=N] [split=MS] [gap=MS] [repeat=MS] [noise=HEX]\n"
    "  | faults clear | corrupt OFFSET|off [MAC] | modbus count N|off | modbus bare on|off | quit\n";

// Serves both the --mode option and the mode command. Only these lower-case words match, not the
// upper-case ones ModeName returns.
std::optional<LinkMode> ParseMode(const std::string& text)
{
    if (text == "api")
        return LinkMode::Api;
    if (text == "transparent")
        return LinkMode::Transparent;
    if (text == "modbus")
        return LinkMode::Modbus;
    return std::nullopt;
}

bool ParseInt(const std::string& text, int base, int& out)
{
    // std::stoi throws on text that does not start with a number and on one too large for int. It
    // stops quietly at trailing characters, so the count of used ones is compared too: "12x" is
    // refused. In that case out has already been changed, so callers must not use it after a
    // false.
    try {
        std::size_t used = 0;
        out = std::stoi(text, &used, base);
        return used == text.size();
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<ReplyFault> ParseFault(std::istringstream& words)
{
    // Words not given keep the defaults of ReplyFault, and one bad word discards the whole fault.
    ReplyFault fault;
    std::string word;
    while (words >> word) {
        const std::size_t eq = word.find('=');
        // A word without "=" has an empty value. That suits the flags, while a number key such as
        // "delay" then fails in ParseInt.
        const std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
        bool ok = true;
        if (key == "noreply")
            fault.noReply = true;
        else if (key == "wrongcode")
            fault.wrongCode = true;
        else if (key == "wrongcrc")
            fault.wrongCrc = true;
        else if (key == "lose")
            fault.lose = true;
        else if (key == "wrongrelay")
            fault.wrongRelay = true;
        else if (key == "after")
            ok = ParseInt(value, 10, fault.after);
        else if (key == "truncate")
            ok = ParseInt(value, 10, fault.truncate);
        else if (key == "repeat")
            ok = ParseInt(value, 10, fault.repeatMs);
        else if (key == "cmd")
            ok = ParseInt(value, 16, fault.command);
        else if (key == "times")
            ok = ParseInt(value, 10, fault.times);
        else if (key == "delay")
            ok = ParseInt(value, 10, fault.delayMs);
        else if (key == "split")
            ok = ParseInt(value, 10, fault.splitPauseMs);
        else if (key == "gap")
            ok = ParseInt(value, 10, fault.byteGapMs);
        else if (key == "noise") {
            // The words are split at blanks, so the digits must be written together, as in
            // noise=fb08.
            const std::optional<Bytes> noise = FromHex(value);
            ok = noise.has_value();
            fault.noise = noise.value_or(Bytes());
        } else
            ok = false;
        if (!ok)
            return std::nullopt;
    }
    return fault;
}

// One command line; false when it is not understood.
bool Command(RadioSim& sim, const std::string& line)
{
    // Runs on the thread that reads standard input, while the simulator is at work.
    std::istringstream words(line);
    std::string verb, arg;
    words >> verb;
    if (verb.empty())
        return true;
    if (verb == "quit") {
        kill(getpid(), SIGTERM);   // to the process: main's sigwait takes it
        return true;
    }
    if (verb == "unplug") {
        sim.Unplug();
        return true;
    }
    if (verb == "plug") {
        std::string error;
        // A failed plug is reported here with its own reason. The command was still understood, so
        // the result is true.
        if (!sim.Plug(&error))
            std::cerr << "radiosim: " << error << '\n';
        return true;
    }
    // Handled before the next word is taken from the stream, because ParseFault has to see them
    // all.
    if (verb == "fault") {
        const std::optional<ReplyFault> fault = ParseFault(words);
        if (fault)
            sim.AddFault(*fault);
        return fault.has_value();
    }
    words >> arg;
    if (verb == "modbus") {
        std::string value;
        words >> value;
        // Stays -1 for "off", which skips ParseInt; a number must lie between 0 and 255.
        int count = -1;
        if (arg == "count" && (value == "off" || (ParseInt(value, 10, count) && count >= 0 && count <= 255)))
            sim.WithModbus([count](ModbusSlave& m) { m.byteCount = count; });
        else if (arg == "bare" && (value == "on" || value == "off"))
            sim.WithModbus([value](ModbusSlave& m) { m.bareWrites = value == "on"; });
        else
            return false;
        return true;
    }
    if (verb == "faults" && arg == "clear") {
        sim.ClearFaults();
        return true;
    }
    if (verb == "corrupt") {
        std::string macText;
        words >> macText;
        // Stays -1 for "off" and becomes an empty optional below. Without a MAC the local radio is
        // meant.
        int offset = -1;
        const std::optional<Mac> mac = macText.empty() ? std::nullopt : ParseMac(macText);
        if ((arg != "off" && (!ParseInt(arg, 10, offset) || offset < 0)) || (!macText.empty() && !mac))
            return false;
        // The radio is looked up and changed inside the callback, so its pointer is not kept
        // beyond it. A MAC that no remote radio has makes the command count as not understood.
        return sim.WithNetwork([&](RadioNetwork& network) {
            SimRadio* radio = mac ? network.Remote(*mac) : &network.Local();
            if (radio)
                radio->CorruptVmByte(offset < 0 ? std::nullopt : std::optional<std::size_t>(offset));
            return radio != nullptr;
        });
    }
    if (verb == "read" && (arg == "on" || arg == "off")) {
        sim.SetReading(arg == "on");
        return true;
    }
    if (verb == "mode" && ParseMode(arg)) {
        sim.SetMode(*ParseMode(arg));
        return true;
    }
    if (verb == "eob" && (arg == "on" || arg == "off" || arg == "auto")) {
        // "auto" passes an empty optional, which forces neither on nor off.
        sim.ForceEob(arg == "auto" ? std::nullopt : std::optional<bool>(arg == "on"));
        return true;
    }
    if (verb == "send") {
        // The bytes may be separated by blanks, so the rest of the line is joined to the first
        // word: "send fb 08 00" gives "fb" and " 08 00".
        std::string rest;
        std::getline(words, rest);
        const std::optional<Bytes> bytes = FromHex(arg + rest);
        if (bytes)
            sim.Send(*bytes);
        return bytes.has_value();
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    RadioSim::Options options;
    std::string logPath;
    for (int i = 1; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "-h" || opt == "--help") {
            std::cout << kUsage;
            return 0;
        }
        // Apart from help, options come in pairs with a value, so the value is fetched before the
        // option is looked at.
        if (i + 1 >= argc) {
            std::cerr << "radiosim: " << opt << " needs a value\n" << kUsage;
            return 2;
        }
        const std::string value = argv[++i];
        bool ok = true;
        if (opt == "--link") {
            options.linkPath = value;
        } else if (opt == "--mac" || opt == "--remote") {
            const std::optional<Mac> mac = ParseMac(value);
            ok = mac.has_value();
            if (ok && opt == "--mac") {
                options.local.mac = *mac;
            } else if (ok) {
                RadioProfile remote;
                remote.mac = *mac;
                options.remotes.push_back(remote);
            }
        } else if (opt == "--mode") {
            ok = ParseMode(value).has_value();
            // The fallback has no effect on a run, since a bad mode ends the program below.
            options.mode = ParseMode(value).value_or(LinkMode::Api);
        } else if (opt == "--slave") {
            ok = ParseInt(value, 10, options.modbusAddress);
        } else if (opt == "--eob-period") {
            ok = ParseInt(value, 10, options.eobPeriodMs) && options.eobPeriodMs > 0;
        } else if (opt == "--guard") {
            const std::optional<Bytes> guard = FromHex(value);
            // Exactly four bytes, that is eight hexadecimal digits.
            ok = guard && guard->size() == 4;
            if (ok) {
                options.local.guard = *guard;
            }
        } else if (opt == "--log") {
            logPath = value;
        } else {
            ok = false;
        }
        if (!ok) {
            std::cerr << "radiosim: bad option " << opt << ' ' << value << '\n' << kUsage;
            return 2;
        }
    }
    // Done after the loop, so that --guard reaches every remote radio wherever it stands among the
    // options.
    for (RadioProfile& remote : options.remotes)
        remote.guard = options.local.guard;

    std::ofstream logFile;
    if (!logPath.empty()) {
        // Opened before the simulator starts, so a bad path ends the program before a port is
        // published. An existing file is emptied.
        logFile.open(logPath, std::ios::out | std::ios::trunc);
        if (!logFile) {
            std::cerr << "radiosim: cannot write " << logPath << '\n';
            return 1;
        }
    }
    std::ostream& logOut = logPath.empty() ? std::cerr : logFile;
    // The callback holds a reference, so the stream must outlive the simulator; logFile is
    // declared before sim for that. std::endl flushes each entry, so the log can be followed while
    // the program runs.
    options.onLog = [&logOut](const LogEntry& e) { logOut << e.ToString() << std::endl; };

    // Signals are taken by sigwait below, never by the simulator's thread.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before the simulator and the reader thread are started, because new threads
    // inherit the mask. A thread without it could receive SIGTERM and the default action would end
    // the process without Stop.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    RadioSim sim(options);
    std::string error;
    if (!sim.Start(&error)) {
        std::cerr << "radiosim: " << error << '\n';
        return 1;
    }
    // Flushed at once, so that a script reading these lines through a pipe learns the paths
    // without delay.
    std::cout << "LINK " << sim.LinkPath() << '\n' << "DEVICE " << sim.DevicePath() << '\n'
              << "MODE " << ModeName(options.mode) << std::endl;

    // Detached because getline can block for as long as standard input stays open, so joining
    // could hang. End of input ends only this thread; the simulator runs on until a signal comes.
    // The reference to sim stays valid because main does not return after this point.
    std::thread([&sim] {
        std::string line;
        while (std::getline(std::cin, line))
            if (!Command(sim, line))
                std::cerr << "radiosim: not understood: " << line << '\n';
    }).detach();

    int signal = 0;
    // Waits here for Ctrl-C, SIGTERM or the quit command, which sends SIGTERM to this process.
    sigwait(&signals, &signal);
    // Stop and the flush are called by hand because _Exit runs no destructors and flushes no
    // streams.
    sim.Stop();
    logOut.flush();
    // The reader of standard input may be inside a command: end without unwinding.
    std::_Exit(0);
}

#pragma once
// The radios that the simulated port reaches: the local radio on the port and the remote
// radios behind it. A request for a remote radio is wrapped (0C, 00, command, a3 a2 a1,
// arguments); its reply comes back relayed (2D 00 E1, then the remote radio's reply).

#include "simradio.h"

#include <map>
#include <optional>

namespace radiosim {

class RadioNetwork {
public:
    explicit RadioNetwork(RadioProfile local = {});

    SimRadio& Local() { return local; }
    const SimRadio& Local() const { return local; }
    // Adds a radio behind the local one; one of the same address is replaced.
    SimRadio& AddRemote(const RadioProfile& profile);
    // The remote radio of that MAC, or none.
    SimRadio* Remote(const Mac& mac);

    // The reply payload to a command payload in local or remote form, or nothing. A
    // remote request for an address no radio has goes unanswered.
    std::optional<Bytes> Handle(const Bytes& payload);

    // The command byte of a payload: the wrapped command of a remote request.
    static int CommandOf(const Bytes& payload);

private:
    SimRadio local;
    std::map<Bytes, SimRadio> remotes;   // by their three address bytes
};

} // namespace radiosim

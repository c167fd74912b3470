/*
 * Routes a command payload to one radio. A first byte of 0C selects a remote radio by the three
 * address bytes in the wrapper, and anything else goes to the local radio. The remote radio gets
 * just the command and its arguments, and its reply goes back behind the relay prefix.
 */
#include "radionetwork.h"

namespace radiosim {

namespace {

// The length is given because the zero byte would otherwise end the string.
const Bytes kRelayPrefix("\x2d\x00\xe1", 3);
constexpr std::uint8_t kRemoteWrapper = 0x0c;
// 0C, 00, command, three address bytes.
constexpr std::size_t kRemoteHeader = 6;

} // namespace

RadioNetwork::RadioNetwork(RadioProfile profile) : local(std::move(profile)) {}

SimRadio& RadioNetwork::AddRemote(const RadioProfile& profile)
{
    const Bytes address = RemoteAddress(profile.mac);
    // emplace would keep an existing entry, so the old radio goes first; references to it end
    // here.
    remotes.erase(address);
    return remotes.emplace(address, SimRadio(profile)).first->second;
}

SimRadio* RadioNetwork::Remote(const Mac& mac)
{
    const auto it = remotes.find(RemoteAddress(mac));
    return it == remotes.end() ? nullptr : &it->second;
}

int RadioNetwork::CommandOf(const Bytes& payload)
{
    if (payload.empty())
        return -1;
    if (At(payload, 0) == kRemoteWrapper && payload.size() >= kRemoteHeader)
        return At(payload, 2);
    return At(payload, 0);
}

std::optional<Bytes> RadioNetwork::Handle(const Bytes& payload)
{
    if (payload.empty() || At(payload, 0) != kRemoteWrapper)
        return local.Handle(payload);
    // Read by the wrapper's layout whatever it holds: the second byte is not looked at.
    if (payload.size() < kRemoteHeader)
        return std::nullopt;
    const auto it = remotes.find(payload.substr(3, 3));
    if (it == remotes.end())
        return std::nullopt;
    // 0C 00 03 a3 a2 a1 10 reaches the remote radio as 03 10.
    const std::optional<Bytes> reply = it->second.Handle(payload.substr(2, 1) + payload.substr(kRemoteHeader));
    if (!reply)
        return std::nullopt;
    return kRelayPrefix + *reply;
}

} // namespace radiosim

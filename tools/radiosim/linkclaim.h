#pragma once
// A link name in the simulated-port folder ("radio0", "radio1", ...) that one simulator
// holds for its life, so that simulators started side by side never publish at the same
// path, and unplugging does not give the name away.

#include <string>

namespace radiosim {

class LinkClaim {
public:
    LinkClaim() = default;
    ~LinkClaim() { Release(); }
    LinkClaim(const LinkClaim&) = delete;
    LinkClaim& operator=(const LinkClaim&) = delete;

    // Takes the first free name radio<N> in folder (made when missing). A name is free
    // when no running simulator holds it and nothing but a stale link stands there: a
    // symbolic link whose target is no character device, as a killed simulator leaves
    // behind. False with a reason in *error.
    bool Claim(const std::string& folder, std::string* error);
    // Gives the name back; the link itself is its publisher's to remove.
    void Release();

    bool IsHeld() const { return lockFd >= 0; }
    // The claimed link's path; empty while nothing is held.
    const std::string& Path() const { return path; }

private:
    // Held with flock for as long as the name is ours: the kernel lets go of it when the
    // process ends in any way, so a killed simulator's name becomes free again.
    int lockFd = -1;
    std::string lockPath;
    std::string path;
};

} // namespace radiosim

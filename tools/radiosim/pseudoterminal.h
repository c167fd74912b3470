#pragma once
// The simulated radio's end of a pseudo-terminal. The program opens the other end like a
// serial port, through a symbolic link at a stable path; closing this end is what an
// unplugged adapter looks like from the program's side.

#include <string>

namespace radiosim {

class PseudoTerminal {
public:
    PseudoTerminal() = default;
    ~PseudoTerminal() { Close(); }
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    // Creates the pair with both sides raw and, when linkPath is not empty, points the
    // link there (replacing what stood there). False with a reason in *error.
    bool Open(const std::string& linkPath, std::string* error);
    // Closes both sides and removes the link.
    void Close();

    bool IsOpen() const { return master >= 0; }
    int Master() const { return master; }
    const std::string& DevicePath() const { return devicePath; }
    const std::string& LinkPath() const { return linkPath; }

    // The folder where simulated radios publish their links by default:
    // $KORVANET_RADIOSIM_DIR, or "korvanet-radiosim-<uid>" in $TMPDIR (or /tmp). The
    // program's port list looks there.
    static std::string DefaultFolder();

private:
    int master = -1;
    // Held open so that the line settings survive and the master never sees a hang-up
    // while the program has the port closed.
    int slave = -1;
    std::string devicePath;
    std::string linkPath;
};

} // namespace radiosim

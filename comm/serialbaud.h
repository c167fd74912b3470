#pragma once
// Baud rates outside the terminal interface's fixed list (125000, for one) need the
// kernel's own termios2 call, whose header cannot share a unit with <termios.h>.

// Sets both directions of the open terminal fd to baud; false when the device refuses.
bool SetArbitraryBaud(int fd, int baud);

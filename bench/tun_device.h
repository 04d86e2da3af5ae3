// Layer-3 tun devices for the delay line.
#pragma once

#include <string>

// Creates the tun device `name` (IFF_TUN, no packet information header) in
// the network namespace the calling thread is in. Returns its descriptor, or
// -1 with `error` set.
int open_tun(const std::string& name, std::string& error);

// The same, inside the network namespace named by the file `netnsPath`
// (/run/netns/NAME). The calling thread returns to its own namespace after;
// the descriptor keeps the device in the other one.
int open_tun_in(const std::string& netnsPath, const std::string& name, std::string& error);

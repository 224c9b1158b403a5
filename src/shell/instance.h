#pragma once
// The single-instance handshake: finding out what listens on our address, and asking it to end.
#include <string>

namespace tolvik {

// A new run token: 24 random bytes as 48 lower-case hexadecimal digits.
std::string newToken();

struct Probe {
  bool ours = false;     // our program answered at the address
  std::string version;   // the version its page carries (may be empty)
  std::string token;     // the run token its page carries (may be empty)
};

// GET http://address/ within 3 seconds and read the marks of the page (at most 8 MiB of it).
Probe running(const std::string& address);

// POST /api/quit with the instance's token; every failure is ignored.
void askToQuit(const std::string& address, const std::string& token);

}  // namespace tolvik

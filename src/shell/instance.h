#pragma once
// The single-instance handshake: finding out what listens on our address, and asking it to end.
#include <chrono>
#include <string>

namespace tolvik {

// A new run token: 24 random bytes as 48 lower-case hexadecimal digits.
std::string newToken();

struct Probe {
  bool ours = false;     // our program answered at the address
  std::string version;   // the version its page carries (may be empty)
  std::string token;     // the run token its page carries (may be empty)
};

// The whole of one handshake exchange, connection and every read included, takes at most this long.
inline constexpr std::chrono::milliseconds handshakeLimit{3000};

// GET http://address/ within `limit` and read the marks of the page (at most 8 MiB of it).
Probe running(const std::string& address, std::chrono::milliseconds limit = handshakeLimit);

// POST /api/quit with the instance's token within `limit`; every failure is ignored.
void askToQuit(const std::string& address, const std::string& token, std::chrono::milliseconds limit = handshakeLimit);

}  // namespace tolvik

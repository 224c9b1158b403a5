#pragma once
// Every limit of the HTTP server, named in one record: the server keeps to it, and the parser of
// `answerBytes` takes its header limit from the defaults.
#include <chrono>
#include <cstddef>

namespace tolvik {

struct ServerLimits {
  std::size_t headerBytes = 64 * 1024;          // the request line and headers together; more is refused
  std::chrono::milliseconds headerTime{10000};  // from the first byte of a request to its last header
  std::size_t bodyBytes = 41943040;             // more is read and dropped; the request is marked
  // A body must be in within bodyTime plus bodyTimePerMiB for each MiB it announces.
  std::chrono::milliseconds bodyTime{10000};
  std::chrono::milliseconds bodyTimePerMiB{1000};
  // A body of at least this many bytes, of a length announced, goes to its route's stream (where
  // the route has one) while it arrives: a large save is written while it is read.
  std::size_t streamBodyBytes = 1024 * 1024;
  // A reply of which the client takes no byte for this long is given up and the connection closed.
  std::chrono::milliseconds sendProgressTime{30000};
  // A keep-alive connection with no request begun for this long is closed.
  std::chrono::milliseconds idleTime{90000};
  // Open connections at most; past it the longest idle one makes room for the new one.
  std::size_t connections = 4096;
  // Threads of the pool that runs the routes that may wait (file work, the site check's child);
  // exports have a lane of one thread of their own, and the account checks of new connections a
  // pool of two.
  std::size_t workers = 4;
  // I/O threads at most: one per CPU the process may use, up to this many.
  unsigned ioThreads = 4;
};

}  // namespace tolvik

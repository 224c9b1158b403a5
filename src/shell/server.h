#pragma once
// The HTTP/1.1 server on a bound loopback listener: one task per connection, a deadline on
// reading each request's headers, and the body kept up to a limit.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "shell/routes.h"

namespace tolvik {

struct ServerLimits {
  std::chrono::milliseconds headerTime{10000};  // from the first byte of a request to its last header
  std::size_t bodyBytes = 41943040;             // more is read and dropped; the request is marked
};

struct Listener;  // a bound, listening socket

// Listens on 127.0.0.1:port (0: the system chooses). Never shares the port with another listener.
std::shared_ptr<Listener> listenLoopback(int port);
// The port actually bound.
int listenerPort(const Listener& listener);

// Serves until the listener fails. Requests under /api/ run on a pool of worker threads, since
// their routes may wait on files, the browser or the site; everything else runs on the I/O threads.
void serve(std::shared_ptr<Listener> listener, RequestHandler handler, ServerLimits limits = {});
// Makes `serve` return (tests).
void stopServing(Listener& listener);

}  // namespace tolvik

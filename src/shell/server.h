#pragma once
// The HTTP/1.1 server on a bound loopback listener: each connection on a strand of its own, the
// front door's guards as soon as a request's headers are in, deadlines on headers and bodies, an
// idle limit for keep-alive connections, and a cap on connections that keeps room for the window.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "shell/routes.h"
#include "shell/server_limits.h"

namespace tolvik {

// The connection cap for a process that may have `openFiles` files open (0: no limit known):
// room is left for the files, processes and pipes of the routes.
std::size_t connectionCap(std::size_t openFiles);

struct Listener;  // a bound, listening socket

// Listens on 127.0.0.1:port (0: the system chooses). Never shares the port with another listener.
std::shared_ptr<Listener> listenLoopback(int port);
// The port actually bound.
int listenerPort(const Listener& listener);
// The system's handle of the listening socket (tests look at its options).
std::uintptr_t listenerHandle(Listener& listener);

// Serves until the listener fails. Routes run on the lane the front door gives them.
void serve(std::shared_ptr<Listener> listener, FrontDoor door, ServerLimits limits = {});
// Makes `serve` return (tests).
void stopServing(Listener& listener);
// True on a thread that runs the listener's I/O (tests: routes that may wait never run there).
bool onIoThread(Listener& listener);

}  // namespace tolvik

// The account check of every accepted connection, set against its floor: a loopback connection
// made, accepted and closed without the check, and the two system calls that give a socket's ends.
//
//   build/peer_account_bench --benchmark_repetitions=5 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>

#include <boost/asio.hpp>

#include "platform/peer_account.h"

namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

struct Loopback {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
};

// Connects, accepts and closes once; `check` runs on the accepted socket as the server's does.
template <typename Check>
void connection(Loopback& loopback, Check check) {
  tcp::socket client(loopback.io), server(loopback.io);
  client.connect(loopback.acceptor.local_endpoint());
  loopback.acceptor.accept(server);
  benchmark::DoNotOptimize(check(server));
}

std::uintptr_t handle(tcp::socket& socket) { return static_cast<std::uintptr_t>(socket.native_handle()); }

// One connection made and accepted, standing while the checks alone are timed on its server end.
struct StandingConnection {
  Loopback loopback;
  tcp::socket client{loopback.io}, server{loopback.io};
  StandingConnection() {
    client.connect(loopback.acceptor.local_endpoint());
    loopback.acceptor.accept(server);
  }
};

void ConnectionFloor(benchmark::State& state) {
  Loopback loopback;
  for (auto _ : state) connection(loopback, [](tcp::socket&) { return true; });
}
BENCHMARK(ConnectionFloor);

void ConnectionChecked(benchmark::State& state) {
  Loopback loopback;
  bool own = true;
  for (auto _ : state) connection(loopback, [&](tcp::socket& s) { return own &= platform::peerIsOwnAccount(handle(s)); });
  if (!own) state.SkipWithError("the own connection was not found as ours");
}
BENCHMARK(ConnectionChecked);

// The check alone, on one standing connection, against the calls that give its ends.
void SocketEndsOnly(benchmark::State& state) {
  StandingConnection standing;
  for (auto _ : state) benchmark::DoNotOptimize(platform::socketEnds(handle(standing.server)));
}
BENCHMARK(SocketEndsOnly);

void PeerCheckOnly(benchmark::State& state) {
  StandingConnection standing;
  for (auto _ : state) benchmark::DoNotOptimize(platform::peerIsOwnAccount(handle(standing.server)));
}
BENCHMARK(PeerCheckOnly);

}  // namespace

BENCHMARK_MAIN();
